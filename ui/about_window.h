#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;

namespace korvatelis {

// "Version " + version + four blanks + "(" + release date + ")". Any texts are taken as they are,
// empty ones included.
QString VersionLine(const QString& version, const QString& releaseDate);

// The about window "Info": product title, version line, picture and the maker's contact labels on a
// white background. Its controls carry their design names as objectName ("Label1", "Frame1",
// "Label2", "Image1", "Label3" ... "Label8"). It is always a top-level window of its own: a window
// with a parent would not keep the program running once the main window has closed.
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  static inline const QColor kTitleColour{0, 64, 0};
  static inline const QColor kLinkColour{0, 0, 255};
  static inline const QColor kBackgroundColour{255, 255, 255};

  AboutWindow();

 protected:
  // Centres the window on its screen the first time it is shown, when its frame is known.
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();

  bool placed_ = false;
};

// Keeps at most one about window, for the main window's "Info" command. Show() creates the window
// the first time (and again after it was closed) and otherwise brings the open one to the front,
// restoring it when minimised. A closed window deletes itself and the holder's pointer then reads
// null, so it never dangles; a window still open when the holder goes is deleted with it.
class AboutWindowHolder {
 public:
  AboutWindowHolder() = default;
  AboutWindowHolder(const AboutWindowHolder&) = delete;
  AboutWindowHolder& operator=(const AboutWindowHolder&) = delete;
  ~AboutWindowHolder();

  // Shows the window without blocking anything and returns it.
  AboutWindow* Show();

  // The open window, or null when none is open.
  AboutWindow* Window() const { return window_; }

 private:
  QPointer<AboutWindow> window_;
};

}  // namespace korvatelis
