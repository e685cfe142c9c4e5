#include "common/last_place.hpp"

#include <QComboBox>
#include <QSettings>

namespace {
constexpr const char* LAST_PLACE_KEY = "lugares/ultimo";
} // namespace

QString last_place() {
    return QSettings().value(QLatin1String(LAST_PLACE_KEY)).toString();
}

void set_last_place(const QString& name) {
    QSettings().setValue(QLatin1String(LAST_PLACE_KEY), name);
}

void follow_last_place(QComboBox* combo) {
    const QString name = last_place();
    if (!name.isEmpty()) {
        if (const int index = combo->findText(name, Qt::MatchExactly); index >= 0) {
            combo->setCurrentIndex(index);
        }
    }
    // Only the user's own choices: a list filled or set by the program changes nothing.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo](int index) { set_last_place(combo->itemText(index)); });
}
