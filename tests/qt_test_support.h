#pragma once

// What every window-side test program shares: readable Qt values in failure messages, waits that
// fail as GoogleTest failures, and a main() body that runs the tests on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

// Runs the event loop until `actual == expected`, for at most `ms` milliseconds, then asserts it, so a
// timeout fails the test showing both values. (Qt's QTRY_ macros report to QTest, which a GoogleTest
// run does not count.)
#define ASSERT_EVENTUALLY_EQ(actual, expected, ms)                                     \
  do {                                                                                  \
    (void)QTest::qWaitFor([&] { return static_cast<bool>((actual) == (expected)); }, (ms)); \
    ASSERT_EQ(actual, expected);                                                        \
  } while (false)
#define ASSERT_EVENTUALLY_TRUE(condition, ms) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (ms))) << #condition

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) *out << (i > 0 ? ", " : "") << '"' << texts[i].toStdString() << '"';
  *out << '}';
}
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << 'x' << size.height(); }
QT_END_NAMESPACE

namespace korvatelis {

// The control of `window` with that objectName, as a person finds it by its place; a test that
// looks for a control the window lacks fails there, naming it.
template <typename T>
T* FindControl(const QObject* window, const QString& name) {
  T* control = window->findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name.toStdString();
  return control;
}

// Window tests need no display; listing them at build time must not need one either.
inline int RunOffscreenTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace korvatelis
