// The three skin styles: a framed, gradient-faced look drawn over the base style. What
// tells them apart is the colour of the outer frame around each control.
#include "app/gui/qt/skin_qt.hpp"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// The colours of one skin: the frame line, and the top and bottom of a button face's vertical
// gradient.
struct Scheme {
  QColor frame;
  QColor face_top;
  QColor face_bottom;
};

// Style 1 blue-grey, 2 olive green, 3 lavender; nullptr for any other number.
const Scheme* scheme_for(int style) {
  static const Scheme kSchemes[] = {
      {QColor(123, 158, 189), QColor(240, 245, 250), QColor(205, 221, 236)},
      {QColor(164, 185, 127), QColor(246, 249, 238), QColor(220, 231, 199)},
      {QColor(198, 197, 215), QColor(249, 249, 252), QColor(226, 225, 237)},
  };
  // Styles count from 1, so style 2 maps to kSchemes[1], and 0 or 4 gives nullptr.
  return style >= 1 && style <= 3 ? &kSchemes[style - 1] : nullptr;
}

// Draws through the base style, then repaints button faces and adds a one-pixel frame to chosen
// controls; a window marked with kUnskinnedProperty gets the base drawing alone.
class SkinStyle : public QProxyStyle {
 public:
  SkinStyle(QStyle* base, const Scheme& scheme) : QProxyStyle(base), scheme_(scheme) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (!skinned(widget)) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
      // Buttons get the gradient face in place of the base panel, with the frame drawn over it.
      case PE_PanelButtonCommand:
      case PE_PanelButtonBevel:
        draw_face(option, painter);
        draw_frame(option->rect, painter);
        return;
      case PE_PanelLineEdit:
      case PE_FrameLineEdit:
      case PE_Frame:
      case PE_FrameTabWidget:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        draw_frame(option->rect, painter);
        return;
      default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    // The base drawing comes first, so the frame painted after it stays visible along the edge.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const bool framed = control == CC_ScrollBar || control == CC_ComboBox ||
                        control == CC_SpinBox || control == CC_Slider;
    if (framed && skinned(widget)) draw_frame(option->rect, painter);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    const bool framed = element == CE_ProgressBar || element == CE_HeaderSection;
    if (framed && skinned(widget)) draw_frame(option->rect, painter);
  }

 private:
  static bool skinned(const QWidget* widget) {
    // A call with no widget counts as skinned.
    return widget == nullptr || !widget->window()->property(kUnskinnedProperty).toBool();
  }

  void draw_face(const QStyleOption* option, QPainter* painter) const {
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool hovered = enabled && (option->state & State_MouseOver);
    QColor top = scheme_.face_top;
    // A disabled button has face_top at both ends, so it is flat; pressing swaps the ends and
    // hovering lightens the bottom, so a pressed, hovered button runs from face_bottom to a
    // lightened face_top.
    QColor bottom = enabled ? scheme_.face_bottom : scheme_.face_top;
    if (pressed) std::swap(top, bottom);
    if (hovered) bottom = bottom.lighter(106);
    QLinearGradient gradient(option->rect.topLeft(), option->rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter->fillRect(option->rect, gradient);
  }

  void draw_frame(const QRect& rect, QPainter* painter) const {
    painter->save();
    // With antialiasing off, the one-pixel line sits on whole pixels; save and restore hand the
    // painter back unchanged.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(scheme_.frame, 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel past the rect's width, so shrinking by one keeps it
    // inside: a 100-wide rect gets its right edge at x 99.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }

  Scheme scheme_;
};

}  // namespace

void apply_skin(int style) {
  // The application's own style, as it was before the first skin.
  static const QString base_name = QApplication::style()->name();
  QStyle* base = QStyleFactory::create(base_name);
  // Fusion is the fallback when the factory can't recreate the original style by its name.
  if (base == nullptr) base = QStyleFactory::create("Fusion");
  const Scheme* scheme = scheme_for(style);
  // A number outside 1 to 3 installs the plain base style, which undoes any skin.
  QApplication::setStyle(scheme != nullptr ? new SkinStyle(base, *scheme) : base);
}
