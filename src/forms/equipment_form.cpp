#include "forms/equipment_form.hpp"

#include "common/equipment_model.hpp"
#include "common/equipment_picker.hpp"
#include "common/prompts.hpp"
#include "common/sql_connection.hpp"
#include "common/table_page.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "observations/equipment_store.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

EquipmentForm::EquipmentForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Equipo"));
    resize(900, 640);
    db_path = QString::fromStdString(db::get_db_path());
    auto* layout = new QVBoxLayout(this);
    observations::EquipmentStore store(db_path.toStdString());
    bool have_tables = false;
    try {
        if (!db::read_only()) {
            store.ensure_tables();
        }
        have_tables = store.has_tables();
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudieron preparar las tablas del equipo: ") +
                               QString::fromUtf8(e.what()));
    }
    db = named_connection(QLatin1String(CONNECTION_NAME), db_path);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs, 1);
    if (have_tables && (db.isOpen() || db.open())) {
        for (const auto& t : observations::equipment_tables()) {
            const QString table = QString::fromUtf8(t.table);
            QSqlTableModel* model = make_equipment_model(this, db, table);
            const TablePage page = add_table_page(tabs, QString::fromUtf8(t.title), model);
            page.view->setObjectName(QStringLiteral("view_") + table);
            auto* btn_add = new QPushButton(QStringLiteral("Añadir"), page.page);
            auto* btn_del = new QPushButton(QStringLiteral("Borrar"), page.page);
            btn_add->setObjectName(QStringLiteral("btn_add_") + table);
            btn_del->setObjectName(QStringLiteral("btn_del_") + table);
            for (QPushButton* b : {btn_add, btn_del}) {
                b->setAutoDefault(false);
                page.buttons->addWidget(b);
            }
            page.buttons->addStretch();
            disable_when_read_only({btn_add, btn_del});
            QTableView* view = page.view;
            connect(btn_add, &QPushButton::clicked, this, [model, view] {
                const int row = model->rowCount();
                if (model->insertRow(row)) {
                    view->scrollToBottom();
                    view->setCurrentIndex(model->index(row, 1));
                    view->edit(model->index(row, 1));
                }
            });
            connect(btn_del, &QPushButton::clicked, this,
                    [this, view, model] { del_row(view, model); });
            // Every stored change may add, complete or change a piece the combination lists.
            connect(model, &QAbstractItemModel::dataChanged, this, &EquipmentForm::refresh);
            if (auto* whole = qobject_cast<WholeTableModel*>(model)) {
                connect(whole, &WholeTableModel::reloaded, this, &EquipmentForm::refresh);
            }
            models.push_back(model);
        }
    }

    auto* box = new QGroupBox(QStringLiteral("Combinación"), this);
    auto* box_layout = new QHBoxLayout(box);
    picker = new EquipmentPicker(true, box);
    // The boxes keep their whole width (the formula's name is the point of its choice); the
    // results beside them wrap instead.
    picker->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    box_layout->addWidget(picker, 0);
    lbl_result = new QLabel(box);
    lbl_result->setObjectName(QStringLiteral("lbl_result"));
    lbl_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_result->setWordWrap(true);
    box_layout->addWidget(lbl_result, 1);
    layout->addWidget(box);

    auto* row = new QHBoxLayout;
    row->addStretch();
    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setAutoDefault(false);
    row->addWidget(btn_close);
    layout->addLayout(row);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);

    try {
        picker->set_inventory(store.inventory());
        picker->set_combination(store.current());
    } catch (const std::exception& e) {
        qWarning("Failed to read the equipment: %s", e.what());
    }
    connect(picker, &EquipmentPicker::changed, this, [this] {
        show_result();
        if (db::read_only()) {
            return;
        }
        try {
            observations::EquipmentStore(db_path.toStdString()).set_current(picker->combination());
        } catch (const std::exception& e) {
            qWarning("Failed to keep the chosen equipment: %s", e.what());
        }
    });
    show_result();
}

EquipmentForm::~EquipmentForm() {
    close_connection();
}

void EquipmentForm::refresh() {
    try {
        picker->set_inventory(observations::EquipmentStore(db_path.toStdString()).inventory());
    } catch (const std::exception& e) {
        qWarning("Failed to read the equipment: %s", e.what());
    }
    show_result();
}

void EquipmentForm::show_result() {
    const QString text = combination_text(picker->inventory(), picker->combination());
    lbl_result->setText(text.isEmpty()
                            ? QStringLiteral("Elija un telescopio o unos prismáticos para ver "
                                             "aumentos, campo, pupila de salida y magnitud límite.")
                            : text);
}

void EquipmentForm::del_row(QTableView* view, QSqlTableModel* model) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) {
        prompts().information(this, QStringLiteral("Atención"),
                              QStringLiteral("Seleccione primero la fila que desea borrar."));
        return;
    }
    if (prompts().question(this, QStringLiteral("Confirmar"),
                           QStringLiteral("¿Borrar este elemento del equipo?\n\n") +
                               row_label(*model, current.row()) +
                               QStringLiteral("\n\nLas observaciones hechas con él lo dejarán de "
                                              "mostrar."),
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    model->removeRow(current.row());
    model->select();
    refresh();
}

void EquipmentForm::close_connection() {
    for (QSqlTableModel* m : models) {
        if (m->isDirty()) {
            m->submitAll();
        }
        delete m;
    }
    models.clear();
    if (!db.isValid()) {
        return;
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(CONNECTION_NAME));
}

void EquipmentForm::done(int result) {
    close_connection();
    QDialog::done(result);
}
