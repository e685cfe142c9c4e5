#include "app/night_mode.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>

QString dark_style_sheet(); // the dark theme (main_window.cpp)

namespace night {

namespace {

// The filter on a window's children: they are drawn into a picture, reddened, and shown.
class RedFilter : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
        if (source.isNull()) {
            return;
        }
        const QTransform kept = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, reddened(source.toImage()));
        painter->setWorldTransform(kept);
    }
};

bool on = false;

void filter_children(QWidget* window) {
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && !w->isWindow() && w->graphicsEffect() == nullptr) {
            w->setGraphicsEffect(new RedFilter(w));
        }
    }
}

void unfilter_children(QWidget* window) {
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && dynamic_cast<RedFilter*>(w->graphicsEffect()) != nullptr) {
            w->setGraphicsEffect(nullptr);
        }
    }
}

// Puts the filter on every window as it is shown, and on children added to a window later.
class WindowWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (on && watched->isWidgetType() &&
            (event->type() == QEvent::Show || event->type() == QEvent::ChildPolished)) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                filter_children(w);
            }
        }
        return false;
    }
};

// A red arrow with a darker red edge, on nothing.
QCursor red_cursor() {
    QPixmap arrow(24, 24);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(1, 19);
    path.lineTo(6, 14);
    path.lineTo(10, 22);
    path.lineTo(13, 21);
    path.lineTo(9, 13);
    path.lineTo(16, 13);
    path.closeSubpath();
    p.setPen(QPen(QColor(90, 0, 0), 1.5));
    p.setBrush(QColor(200, 0, 0));
    p.drawPath(path);
    p.end();
    return QCursor(arrow, 1, 1);
}

} // namespace

QRgb redden(QRgb colour) {
    return qRgba(std::max({qRed(colour), qGreen(colour), qBlue(colour)}), 0, 0, qAlpha(colour));
}

QImage reddened(const QImage& image) {
    // Premultiplied: the largest channel of a premultiplied pixel is that of its colour scaled by
    // its alpha, as red must be.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            line[x] = redden(line[x]);
        }
    }
    return out;
}

QString style_sheet() {
    // Windows, menus, tooltips and the lists that drop from combo boxes are drawn outside the
    // filter of their children: black, with red text.
    return dark_style_sheet() +
           QStringLiteral(
               "\nQMainWindow, QDialog, QMessageBox, QMenu, QToolTip, QComboBox QAbstractItemView "
               "{ background-color: #000000; color: #c00000; border-color: #400000; }"
               "\nQMenu::item:selected { background-color: #400000; color: #ff2020; }"
               "\nQMenu::separator { background-color: #400000; }");
}

void set_enabled(bool enable) {
    static QPointer<WindowWatcher> watcher;
    if (enable == on) {
        return;
    }
    on = enable;
    if (on) {
        if (watcher == nullptr) {
            watcher = new WindowWatcher;
            watcher->setParent(qApp);
            qApp->installEventFilter(watcher);
        }
        QApplication::setOverrideCursor(red_cursor());
    } else {
        QApplication::restoreOverrideCursor();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (on) {
            filter_children(w);
        } else {
            unfilter_children(w);
        }
    }
}

bool enabled() {
    return on;
}

} // namespace night
