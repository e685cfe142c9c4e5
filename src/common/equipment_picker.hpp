#pragma once
// The choice of a combination of equipment: a telescope or binoculars, an eyepiece, a lens, a
// filter and a camera from the store's inventory, as "Equipo" and the observation forms offer it.

#include "observations/equipment_store.hpp"

#include <QWidget>

class QComboBox;

class EquipmentPicker : public QWidget {
    Q_OBJECT
public:
    /// with_formula adds the choice of the limiting magnitude's formula.
    explicit EquipmentPicker(bool with_formula, QWidget* parent = nullptr);

    /// Lists the inventory's pieces, keeping the choice where the pieces are still listed.
    void set_inventory(const observations::Inventory& inventory);
    const observations::Inventory& inventory() const { return inventory_; }

    observations::Combination combination() const;
    /// Chooses the combination's pieces that are listed; "Ninguno" for the others.
    void set_combination(const observations::Combination& c);

signals:
    void changed();

private:
    void fill();

    observations::Inventory inventory_;
    bool filling_ = false;
    QComboBox* cb_telescope = nullptr;
    QComboBox* cb_eyepiece = nullptr;
    QComboBox* cb_lens = nullptr;
    QComboBox* cb_filter = nullptr;
    QComboBox* cb_camera = nullptr;
    QComboBox* cb_formula = nullptr;
};

/// The lines that tell what a combination gives, for a label: magnification, true field and exit
/// pupil, the highest useful magnification, resolution, the limiting magnitude with the formula's
/// name, the camera's field and scale; warnings where the combination exceeds what it can give.
/// Empty text when no telescope or binoculars are chosen.
QString combination_text(const observations::Inventory& inventory,
                         const observations::Combination& c);
