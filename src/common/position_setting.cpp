#include "common/position_setting.hpp"

#include "store/model_store.hpp"

#include <QSettings>
#include <QString>

namespace {

const QString KEY = QStringLiteral("posiciones/modelo");
const QString ELEMENTS = QStringLiteral("elementos");
const QString PRECISE = QStringLiteral("precisa");

} // namespace

sim::PositionModel saved_position_model() {
    return QSettings().value(KEY, PRECISE).toString() == ELEMENTS ? sim::PositionModel::Elements
                                                                  : sim::PositionModel::Precise;
}

void save_position_model(sim::PositionModel model) {
    QSettings().setValue(KEY, model == sim::PositionModel::Elements ? ELEMENTS : PRECISE);
}

sim::SolarSystem load_model_as_chosen(const std::string& db_path) {
    sim::SolarSystem model = store::load_model(db_path);
    model.set_position_model(saved_position_model());
    return model;
}
