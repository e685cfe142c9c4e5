#pragma once
// The main window's information panel: the object's picture, "Asignar Imagen" and the text of its
// report at the model's current positions.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTextEdit;

namespace sim {
class SolarSystem;
}

class ObjectPanel : public QWidget {
    Q_OBJECT
public:
    /// `current_name` names the object a new picture is assigned to.
    ObjectPanel(const sim::SolarSystem& model, std::function<QString()> current_name,
                QWidget* parent = nullptr);

    /// The picture and the text of `name`.
    void show_object(const QString& name);
    /// The text alone, for the refresh while time runs: the picture stays as it was loaded.
    void show_text(const QString& name);
    /// Asks for a PNG or JPEG file and stores it as the current object's picture.
    void assign_image();

private:
    const sim::SolarSystem& model_;
    std::function<QString()> current_name_;
    QLabel* lbl_obj_image = nullptr;
    QTextEdit* txt_info = nullptr;
};
