#include "common/equipment_model.hpp"

#include "common/sql_connection.hpp"
#include "observations/equipment.hpp"

#include <QSqlRecord>

namespace {

class EquipmentTableModel : public WholeTableModel {
public:
    using WholeTableModel::WholeTableModel;

protected:
    QString edit_problem(const QModelIndex& index, const QVariant& value) const override {
        const QString column = record().fieldName(index.column());
        const std::string problem = observations::equipment_value_problem(
            tableName().toStdString(), column.toStdString(),
            value.isNull() ? std::string() : value.toString().toStdString());
        if (problem.empty()) {
            return {};
        }
        return QStringLiteral("Valor no válido: %1. No se ha guardado el cambio.")
            .arg(QString::fromStdString(problem));
    }
};

} // namespace

QSqlTableModel* make_equipment_model(QObject* parent, const QSqlDatabase& db,
                                     const QString& table) {
    return set_up_table_model(new EquipmentTableModel(parent, db), table);
}
