// Qt's own texts (standard buttons, file dialogs) read in Spanish once its translation is
// installed, whatever the process locale.
#include "app/startup.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test installs Qt's Spanish translation into the running application first, and is skipped
// rather than failed when Qt's translations folder has no qtbase_es.qm.
class QtTranslation : public testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_es.qm"))) {
            GTEST_SKIP() << "qtbase_es.qm is not installed (package qt6-translations-l10n)";
        }
        // The fixture owns the returned translator, and the assertion runs after taking it so that
        // a null result stops the test before any text is compared.
        translator.reset(startup::install_qt_translation(*qApp));
        ASSERT_NE(translator, nullptr);
    }
    // Deleting the translator takes it off the application again.
    std::unique_ptr<QTranslator> translator;
};

TEST_F(QtTranslation, StandardButtonsOfAMessageBoxAreSpanish) {
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {
        {QMessageBox::Ok, "Aceptar"},   {QMessageBox::Cancel, "Cancelar"},
        {QMessageBox::Yes, "Sí"},       {QMessageBox::Close, "Cerrar"},
        {QMessageBox::Save, "Guardar"}, {QMessageBox::Open, "Abrir"},
    };
    // NoButton starts the box empty, so each button looked up below is one that the loop added
    // with Qt's own translated text.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmar"), QStringLiteral("¿Seguro?"),
                    QMessageBox::NoButton);
    for (const auto& c : cases) {
        box.addButton(c.button);
    }
    for (const auto& c : cases) {
        QAbstractButton* b = box.button(c.button);
        ASSERT_NE(b, nullptr);
        // Mnemonic ampersands are not part of what the user reads.
        EXPECT_EQ(b->text().remove(QLatin1Char('&')), QString::fromUtf8(c.text));
    }
}

TEST_F(QtTranslation, FileDialogLabelsAreSpanish) {
    QFileDialog dialog(nullptr, QStringLiteral("Abrir"));
    // Only Qt's own widget dialog has child labels with these object names; a native dialog would
    // leave findChild with nothing to return.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* file_name = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* look_in = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(file_name, nullptr);
    ASSERT_NE(look_in, nullptr);
    EXPECT_EQ(file_name->text().remove(QLatin1Char('&')), QStringLiteral("Nombre de fichero:"));
    EXPECT_EQ(look_in->text().remove(QLatin1Char('&')), QStringLiteral("Ver en:"));
}

} // namespace
