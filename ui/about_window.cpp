/*
 * Builds the fixed-layout "Info" window: labels, an etched version frame and a picture, each
 * placed by a twip rectangle converted to pixels, on a window filled with the background colour
 * and centred on its screen the first time it is shown. AboutWindowHolder keeps one such window,
 * building it on the first Show() and, on every call, restoring it from minimised and bringing it
 * to the front.
 */
#include "ui/about_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

#include "korvatelis_version.h"
#include "ui/window_style.h"
#include "ui/ui_resources.h"

namespace korvatelis {

namespace {

// Client area size in twips; the constructor converts both values with TwipsToPixels when it sizes
// the window.
constexpr int kClientWidthTwips = 7305;
constexpr int kClientHeightTwips = 3615;

// The object name is the design name by which the control can later be found.
QLabel* AddLabel(QWidget* container, const char* name, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, container);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);  // an address or notice is never read as markup
  label->setGeometry(geometry);
  return label;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// Styled as a link only: the labels neither react to clicks nor open anything.
void StyleAsLink(QLabel* label) {
  SetTextColour(label, AboutWindow::kLinkColour);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
}

}  // namespace

// For example, version "1.2" and date "X" give "Version 1.2    (X)", with four spaces before the
// parenthesis.
QString VersionLine(const QString& version, const QString& releaseDate) {
  return "Version " + version + "    (" + releaseDate + ")";
}

AboutWindow::AboutWindow() : QWidget(nullptr) {
  EnsureUiResources();
  setObjectName("Info");
  setWindowTitle("Info");
  setWindowIcon(QIcon(":/korvatelis/korvatelis-64.png"));
  // CustomizeWindowHint means only the hints listed here appear: title, system menu,
  // minimise/maximise and close buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setFont(DialogFont(8.25));

  QPalette background = palette();
  background.setColor(QPalette::Window, kBackgroundColour);
  setPalette(background);
  // Without auto-fill, the palette's Window colour would not be painted behind the controls.
  setAutoFillBackground(true);

  BuildControls();

  resize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
}

void AboutWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;  // later shows keep where the user put it
  placed_ = true;
  if (const QScreen* where = screen()) {
    const QRect frame = frameGeometry();
    // Subtracting the centre's offset from the top-left turns the target centre into a top-left;
    // with an available centre of (960,540) and a 400x300 frame at the origin, the offset is
    // (199,149), so the window moves to (761,391).
    move(where->availableGeometry().center() - (frame.center() - frame.topLeft()));
  }
}

void AboutWindow::BuildControls() {
  QLabel* title = AddLabel(this, "Label1", "Korvatelis Varnod CW Telemetry Decoder", TwipRect(120, 240, 6135, 375));
  title->setFont(DialogFont(13.5, true));
  SetTextColour(title, kTitleColour);

  auto* versionFrame = new QGroupBox(this);
  versionFrame->setObjectName("Frame1");
  versionFrame->setGeometry(TwipRect(120, 1560, 3135, 615));
  // Some styles tint a frame's inside; the classic etched frame leaves it as white as the window.
  if (QStyle* etched = QStyleFactory::create("Windows")) {
    etched->setParent(versionFrame);  // a widget does not own the style it is given
    versionFrame->setStyle(etched);
  }
  QLabel* version = AddLabel(versionFrame, "Label2", VersionLine(KORVATELIS_VERSION, KORVATELIS_RELEASE_DATE),
                             TwipRect(120, 240, 2895, 255));
  version->setAlignment(Qt::AlignCenter);

  auto* picture = new QLabel(this);
  picture->setObjectName("Image1");
  picture->setGeometry(TwipRect(3360, 600, 3915, 2895));
  picture->setPixmap(QPixmap(":/korvatelis/korvatelis-about.png"));

  QLabel* tag = AddLabel(this, "Label8", "QZ0QZ", TwipRect(120, 1200, 735, 255));
  tag->setFont(DialogFont(8.25, true));
  SetTextColour(tag, Qt::black);

  AddLabel(this, "Label3", QString::fromUtf8("© Korvatelis decoder contributors"), TwipRect(120, 840, 3255, 255));
  AddLabel(this, "Label6", "Homepage:", TwipRect(120, 2280, 855, 255));
  StyleAsLink(AddLabel(this, "Label4", "korvatelis.example.org", TwipRect(1080, 2280, 1815, 255)));
  AddLabel(this, "Label7", "e-mail:", TwipRect(120, 2640, 615, 255));
  StyleAsLink(AddLabel(this, "Label5", "decoder@example.org", TwipRect(1080, 2640, 1815, 255)));
}

AboutWindowHolder::~AboutWindowHolder() { delete window_; }

AboutWindow* AboutWindowHolder::Show() {
  if (!window_) {
    window_ = new AboutWindow;
    // Closing frees the window; the next Show() builds a fresh one, centred again.
    window_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Clears only the minimised bit, so a maximised window stays maximised.
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
  return window_;
}

}  // namespace korvatelis
