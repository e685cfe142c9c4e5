#pragma once
// What an observation was made with and under which sky, as the quick-observation form and the
// new-session wizard ask for it: the equipment (the combination used last chosen at the start),
// the magnification (filled in from the combination, editable), Antoniadi's seeing, the sky's
// quality as a naked-eye limiting magnitude or an SQM reading, and a rating.

#include "observations/equipment_store.hpp"

#include <QGroupBox>

#include <optional>
#include <string>

class EquipmentPicker;
class QComboBox;
class QLineEdit;

class ObservationEquipmentBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ObservationEquipmentBox(QWidget* parent = nullptr);

    /// Lists the stored equipment and chooses the combination used last; a database that cannot
    /// be read leaves the lists empty.
    void load(const std::string& db_path);

    /// The values as typed; none, with the reason in `problem`, when a number cannot be read or
    /// is out of its range.
    std::optional<observations::ObservationEquipment> equipment(QString* problem) const;

private:
    EquipmentPicker* picker = nullptr;
    QLineEdit* txt_magnification = nullptr;
    QComboBox* cb_seeing = nullptr;
    QComboBox* cb_sky_kind = nullptr;
    QLineEdit* txt_sky = nullptr;
    QComboBox* cb_rating = nullptr;
};
