#include "common/settings.hpp"

#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace settings {

namespace {

const QString GEOMETRY = QStringLiteral("/geometria");
const QString EXPORTS = QStringLiteral("exportar/");

// Keeps a window's geometry when it is closed or hidden.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget* window, QString key) : QObject(window), key_(std::move(key)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible() || event->type() == QEvent::Hide) {
                set_value(key_ + GEOMETRY, window->saveGeometry());
            }
        }
        return false;
    }

private:
    QString key_;
};

} // namespace

QVariant value(const QString& key, const QVariant& fallback) {
    return QSettings().value(key, fallback);
}

void set_value(const QString& key, const QVariant& value) {
    QSettings().setValue(key, value);
}

void keep_layout(QWidget* window, const QString& key) {
    const QByteArray geometry = value(key + GEOMETRY).toByteArray();
    if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
    new GeometryKeeper(window, key);
    for (QSplitter* split : window->findChildren<QSplitter*>()) {
        if (split->objectName().isEmpty()) {
            continue;
        }
        const QString split_key = key + QLatin1Char('/') + split->objectName();
        const QByteArray state = value(split_key).toByteArray();
        if (!state.isEmpty()) {
            split->restoreState(state);
        }
        QObject::connect(split, &QSplitter::splitterMoved, split,
                         [split, split_key] { set_value(split_key, split->saveState()); });
    }
}

QString export_start(const QString& kind, const QString& file_name) {
    const QString folder = value(EXPORTS + kind).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return file_name;
    }
    return folder + QLatin1Char('/') + file_name;
}

void remember_export(const QString& kind, const QString& path) {
    if (!path.isEmpty()) {
        set_value(EXPORTS + kind, QFileInfo(path).absolutePath());
    }
}

void reset_all() {
    QSettings().clear();
}

} // namespace settings
