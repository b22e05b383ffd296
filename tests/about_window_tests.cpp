// About window tests: the real window on Qt's offscreen platform, checked by what a person sees,
// and its place in the program's life: shown without blocking, reused while open, and keeping the
// program running after the main window has closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "korvatelis_version.h"
#include "ui/about_window.h"
#include "qt_test_support.h"

namespace korvatelis {
namespace {

// The version line as the build defines version and date.
constexpr const char* kVersionLine = "Version " KORVATELIS_VERSION "    (" KORVATELIS_RELEASE_DATE ")";

TEST(VersionLine, PutsVersionAndDateInTheirPlaces) {
  const struct {
    const char* version;
    const char* date;
    const char* line;
  } cases[] = {
      {"0.1", "13 March 2014", "Version 0.1    (13 March 2014)"},
      {"2.10.3", "1 January 2020", "Version 2.10.3    (1 January 2020)"},
      {"", "", "Version     ()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(VersionLine(c.version, c.date), c.line);
  }
}

bool ContainsColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    }
  }
  return false;
}

// QImage's own comparison also weighs colour-space tags, which say nothing about what is seen.
bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
    }
  }
  return true;
}

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<AboutWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  template <typename T>
  T* Find(const QString& name) const {
    return FindControl<T>(window_.get(), name);
  }

  // The part of the rendered window that a control covers.
  QImage Rendered(const QWidget* control) const {
    const QImage whole = window_->grab().toImage();
    return whole.copy(QRect(control->mapTo(window_.get(), QPoint(0, 0)), control->size()));
  }

  std::unique_ptr<AboutWindow> window_;
};

TEST_F(AboutWindowTest, ShowsTitleVersionAndContactTexts) {
  EXPECT_EQ(window_->objectName(), "Info");
  EXPECT_EQ(window_->windowTitle(), "Info");
  const QFontInfo windowFace(window_->font());
  const struct {
    const char* name;
    const char* text;
    double pointSize;
  } labels[] = {
      {"Label1", "Korvatelis Varnod CW Telemetry Decoder", 13.5},
      {"Label2", kVersionLine, 8.25},
      {"Label8", "QZ0QZ", 8.25},
      {"Label3", "© Korvatelis decoder contributors", 8.25},
      {"Label6", "Homepage:", 8.25},
      {"Label4", "korvatelis.example.org", 8.25},
      {"Label7", "e-mail:", 8.25},
      {"Label5", "decoder@example.org", 8.25},
  };
  for (const auto& row : labels) {
    SCOPED_TRACE(row.name);
    QLabel* label = Find<QLabel>(row.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
    // Every label is drawn in the window's face, at its own size.
    EXPECT_EQ(QFontInfo(label->font()).family(), windowFace.family());
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), row.pointSize);
    // A text wider than its label would be cut off on the screen.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
  }
  EXPECT_EQ(Find<QLabel>("Label2")->parentWidget(), Find<QGroupBox>("Frame1"));
  EXPECT_TRUE(Find<QLabel>("Label2")->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(Find<QGroupBox>("Frame1")->title().isEmpty());
}

// What a person notices of the layout: the window's size, no text running into another, the
// version line inside its frame and the picture to the right of all texts.
TEST_F(AboutWindowTest, TextsStandApartBesideThePicture) {
  EXPECT_EQ(window_->size(), QSize(487, 241));
  const QRect picture = Find<QWidget>("Image1")->geometry();
  const QStringList texts{"Label1", "Frame1", "Label8", "Label3", "Label6", "Label4", "Label7", "Label5"};
  for (qsizetype i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].toStdString());
    const QRect place = Find<QWidget>(texts[i])->geometry();
    EXPECT_TRUE(window_->rect().contains(place));
    for (qsizetype j = i + 1; j < texts.size(); ++j) {
      EXPECT_FALSE(place.intersects(Find<QWidget>(texts[j])->geometry())) << texts[j].toStdString();
    }
    if (texts[i] != "Label1") {  // the title spans the top
      EXPECT_LE(place.right(), picture.left());
    }
  }
  EXPECT_TRUE(window_->rect().contains(picture));
  EXPECT_TRUE(Find<QWidget>("Frame1")->rect().contains(Find<QWidget>("Label2")->geometry()));
}

TEST_F(AboutWindowTest, TitleIsLargeBoldDarkGreen) {
  QLabel* title = Find<QLabel>("Label1");
  EXPECT_TRUE(title->font().bold());
  EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 13.5);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 64, 0));
  EXPECT_TRUE(ContainsColour(Rendered(title), QColor(0, 64, 0)));

  QLabel* tag = Find<QLabel>("Label8");
  EXPECT_TRUE(tag->font().bold());
  EXPECT_TRUE(ContainsColour(Rendered(tag), Qt::black));

  EXPECT_DOUBLE_EQ(window_->font().pointSizeF(), 8.25);
  EXPECT_TRUE(window_->font().families().contains("MS Sans Serif"));
  EXPECT_FALSE(Find<QLabel>("Label3")->font().bold());
}

TEST_F(AboutWindowTest, HomepageAndEmailLookLikeLinksAndOnlyThey) {
  const struct {
    const char* name;
    bool link;
  } labels[] = {{"Label4", true}, {"Label5", true}, {"Label6", false}, {"Label7", false}, {"Label3", false}};
  for (const auto& row : labels) {
    SCOPED_TRACE(row.name);
    QLabel* label = Find<QLabel>(row.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font().underline(), row.link);
    EXPECT_EQ(ContainsColour(Rendered(label), QColor(0, 0, 255)), row.link);
  }
}

TEST_F(AboutWindowTest, PictureAndWhiteBackgroundAreDrawn) {
  QLabel* image = Find<QLabel>("Image1");
  const QPixmap picture = image->pixmap();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(261, 193));
  // The picture is opaque, so the screen shows exactly its pixels.
  const QImage shown = Rendered(image);
  EXPECT_TRUE(SamePixels(shown, picture.toImage().convertToFormat(shown.format())));

  const QImage whole = window_->grab().toImage();
  // Spots no control covers, and one inside the version frame beside its line.
  for (const QPoint spot : {QPoint(450, 6), QPoint(100, 220), QPoint(480, 236), QPoint(20, 128)}) {
    SCOPED_TRACE(spot.x());
    EXPECT_EQ(whole.pixelColor(spot).rgb(), QColor(Qt::white).rgb());
  }
}

TEST_F(AboutWindowTest, IsAnOrdinarySizableTopLevelWindowCentredOnTheScreen) {
  EXPECT_TRUE(window_->isWindow());
  EXPECT_EQ(window_->parentWidget(), nullptr);
  EXPECT_EQ(window_->windowModality(), Qt::NonModal);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window_->windowIcon().isNull());

  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((window_->frameGeometry().center() - screenCentre).manhattanLength(), 1);

  window_->resize(600, 300);
  EXPECT_EQ(window_->size(), QSize(600, 300));
}

TEST(AboutWindowHolder, ShowsOneWindowWithoutBlockingAndBuildsANewOneAfterClose) {
  AboutWindowHolder holder;
  EXPECT_EQ(holder.Window(), nullptr);
  QPointer<AboutWindow> first = holder.Show();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  first->showMinimized();
  EXPECT_EQ(holder.Show(), first.data());
  EXPECT_FALSE(first->isMinimized());
  EXPECT_TRUE(first->isVisible());

  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(holder.Window(), nullptr);

  AboutWindow* second = holder.Show();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->findChild<QLabel*>("Label2")->text(), kVersionLine);
}

TEST(AboutWindowHolder, OpenInfoKeepsTheProgramRunningAfterTheMainWindowCloses) {
  QWidget mainWindowStandIn;
  mainWindowStandIn.show();
  AboutWindowHolder holder;
  holder.Show();

  bool infoOpenWhenLastWindowClosed = true;
  const auto lastWindowConnection = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] {
    infoOpenWhenLastWindowClosed = holder.Window() != nullptr && holder.Window()->isVisible();
  });
  bool runningAfterMainWindowClosed = false;
  QTimer::singleShot(0, &mainWindowStandIn, [&] {
    mainWindowStandIn.close();
    // Runs only if closing the main window did not end the event loop.
    QTimer::singleShot(0, qApp, [&] {
      runningAfterMainWindowClosed = holder.Window() != nullptr && holder.Window()->isVisible();
      if (holder.Window() != nullptr) holder.Window()->close();
    });
  });
  QTimer guard;  // ends a loop that closing the last window failed to end
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(5000);

  EXPECT_EQ(QApplication::exec(), 0);
  QObject::disconnect(lastWindowConnection);
  EXPECT_TRUE(runningAfterMainWindowClosed);
  EXPECT_FALSE(infoOpenWhenLastWindowClosed);
}

}  // namespace
}  // namespace korvatelis

int main(int argc, char** argv) { return korvatelis::RunOffscreenTests(argc, argv); }
