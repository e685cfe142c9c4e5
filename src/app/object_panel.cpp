#include "app/object_panel.hpp"

#include "app/info_panel.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
// Height in pixels of the picture box.
constexpr int PICTURE_BOX_HEIGHT = 180;
} // namespace

ObjectPanel::ObjectPanel(const sim::SolarSystem& model, std::function<QString()> current_name,
                         QWidget* parent)
    : QWidget(parent), model_(model), current_name_(std::move(current_name)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new QLabel(QStringLiteral("Información del Objeto:"), this));
    lbl_obj_image = new QLabel(this);
    lbl_obj_image->setObjectName(QStringLiteral("lbl_obj_image"));
    lbl_obj_image->setAlignment(Qt::AlignCenter);
    // A fixed box: a picture is scaled into it and never makes it (or the panel) grow.
    lbl_obj_image->setFixedHeight(PICTURE_BOX_HEIGHT);
    lbl_obj_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The box is black in both themes, so its "Sin Imagen" is pale in both.
    lbl_obj_image->setStyleSheet(
        QStringLiteral("background-color: black; color: #d0d0d0; border: 1px solid #555;"));
    box->addWidget(lbl_obj_image);
    auto* btn_assign_image = new QPushButton(QStringLiteral("Asignar Imagen"), this);
    btn_assign_image->setObjectName(QStringLiteral("btn_assign_image"));
    connect(btn_assign_image, &QPushButton::clicked, this, &ObjectPanel::assign_image);
    box->addWidget(btn_assign_image);
    txt_info = new QTextEdit(this);
    txt_info->setObjectName(QStringLiteral("txt_info"));
    txt_info->setReadOnly(true);
    txt_info->setMinimumHeight(150);
    // The text takes whatever height the panel has left.
    box->addWidget(txt_info, 1);
}

void ObjectPanel::show_object(const QString& name) {
    const QString picture = info::find_picture(name);
    if (picture.isEmpty()) {
        lbl_obj_image->clear();
        lbl_obj_image->setText(QStringLiteral("Sin Imagen"));
    } else {
        const QPixmap pixmap(picture);
        if (pixmap.isNull()) {
            lbl_obj_image->clear();
        } else {
            // Inside the frame's border, so the scaled picture never asks for more room.
            const QSize box = lbl_obj_image->contentsRect().size();
            lbl_obj_image->setPixmap(
                pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    show_text(name);
}

void ObjectPanel::show_text(const QString& name) {
    txt_info->setPlainText(
        QString::fromStdString(info::panel_text(model_, name.toStdString(), db::get_db_path())));
}

void ObjectPanel::assign_image() {
    const QString name = current_name_();
    if (name.isEmpty()) {
        return;
    }
    const QString file = prompts().open_file(this, QStringLiteral("Seleccionar Imagen"), QString(),
                                             QStringLiteral("Imágenes (*.png *.jpg *.jpeg)"));
    if (file.isEmpty()) {
        return;
    }
    const QString file_name = QFileInfo(file).fileName();
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? file_name.mid(dot).toLower() : QString();
    const bool known =
        std::any_of(std::begin(info::PICTURE_EXTENSIONS), std::end(info::PICTURE_EXTENSIONS),
                    [&ext](const char* e) { return ext == QLatin1String(e); });
    if (!known) {
        // The panel only ever shows these three kinds: anything else would replace the stored
        // picture with one that is never shown.
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Elija una imagen PNG o JPEG (.png, .jpg, .jpeg)."));
        return;
    }
    const QString error = info::store_picture(name, file, ext);
    if (!error.isEmpty()) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo guardar la imagen: %1").arg(error));
    }
    show_object(name);
}
