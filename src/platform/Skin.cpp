/*
 * Gives the application a dark look: a proxy over Qt's Fusion style redraws check-box frames and
 * splitter handles, and applyBlackSkin installs that style with a dark palette whose Highlight the
 * splitter line reuses on hover. GradientHeading is a bold label that paints its own gradient band
 * and centred text.
 */
#include "Skin.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace platform {

namespace {

// Fusion draws check-box frames a shade darker than the window, which disappears on a dark
// window; this draws a light frame round them.
class BlackStyle : public QProxyStyle {
public:
    BlackStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck) {
            painter->save();
            // With antialiasing off, the one-pixel pen covers whole pixels. drawRect strokes one
            // pixel past width and height, so shrinking the rect by one keeps the outline inside
            // option->rect.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(option->state & State_Enabled ? QColor(150, 150, 155) : QColor(90, 90, 94));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }
    // A splitter handle is a thin line across its grip area, not a row of dots.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_Splitter) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The whole handle is first filled with the window colour, so nothing of Fusion's grip
        // shows. The line then takes the centre column or row: a handle at x 100 that is six
        // pixels wide has right() 105 and centre x 102.
        const QRect r = option->rect;
        const bool hover = option->state & State_MouseOver;
        painter->fillRect(r, option->palette.color(QPalette::Window));
        const QColor line = hover ? option->palette.color(QPalette::Highlight) : QColor(64, 64, 68);
        if (option->state & State_Horizontal) // a handle between side-by-side panes is a vertical line
            painter->fillRect(QRect(r.center().x(), r.top(), 1, r.height()), line);
        else
            painter->fillRect(QRect(r.left(), r.center().y(), r.width(), 1), line);
    }
};

} // namespace

void applyBlackSkin(QApplication& app) {
    // QApplication owns the style from here on. Switching styles resets the application palette,
    // so the palette is set only after the style.
    app.setStyle(new BlackStyle);
    QPalette p;
    const QColor window(38, 38, 40);
    const QColor base(24, 24, 26);
    const QColor text(222, 222, 222);
    const QColor disabled(120, 120, 120);
    const QColor accent(214, 138, 36);
    // setColor without a group sets the role in every group, so the Disabled overrides at the end
    // must follow these lines or they would be overwritten.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 47));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(52, 52, 56));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(60, 60, 64));
    p.setColor(QPalette::Mid, QColor(34, 34, 36));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, accent.lighter(120));
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    // A disabled input field takes the window colour, so it no longer looks like a place to type.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    app.setPalette(p);
}

GradientHeading::GradientHeading(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFixedHeight(20);
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

// QLabel's own painting is bypassed: the band runs from topColor() at the top edge to
// bottomColor() at the bottom, and the text uses a fixed near-black pen instead of the palette's
// light text.
void GradientHeading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, topColor());
    g.setColorAt(1, bottomColor());
    painter.fillRect(rect(), g);
    painter.setPen(QColor(20, 20, 20));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace platform
