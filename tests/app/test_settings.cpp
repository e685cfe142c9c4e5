// Settings kept between runs: the main window's choices, size and place, the tool windows'
// layouts, the export folders, and "Restablecer ajustes".
#include "app/main_window.hpp"
#include "common/settings.hpp"
#include "common/simulation_clock.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Shown {
    bool light, labels, orbits, minor;
    QString centre;
};

Shown shown(MainWindow& w) {
    return {require<QCheckBox>(w, "chk_theme")->isChecked(),
            require<QCheckBox>(w, "chk_show_labels")->isChecked(),
            require<QCheckBox>(w, "chk_show_orbits")->isChecked(),
            require<QCheckBox>(w, "chk_show_minor")->isChecked(),
            require<QComboBox>(w, "cb_center")->currentData().toString()};
}

std::unique_ptr<MainWindow> start() {
    auto w = std::make_unique<MainWindow>();
    require<QTimer>(*w, "timer")->stop();
    return w;
}

// A run's choices come back in the next: the theme, the visual options, the centre, the speed the
// clock resumes at (still paused at start) and the window's size and place; "Restablecer ajustes"
// brings every default back, at once and in the next run.
TEST(Settings, TheMainWindowsChoicesComeBackInTheNextRun) {
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    {
        auto w = start();
        const Shown defaults = shown(*w);
        EXPECT_FALSE(defaults.light);
        EXPECT_TRUE(defaults.labels && defaults.orbits && defaults.minor);
        w->setWindowState(Qt::WindowNoState);
        w->show();
        w->setGeometry(120, 90, 1000, 900); // larger than the window's least size in any theme
        require<QCheckBox>(*w, "chk_theme")->setChecked(true);
        require<QCheckBox>(*w, "chk_show_labels")->setChecked(false);
        require<QCheckBox>(*w, "chk_show_minor")->setChecked(false);
        auto* centre = require<QComboBox>(*w, "cb_center");
        centre->setCurrentIndex(centre->findData("Marte"));
        w->clock().set_speed(3600);
        w->clock().toggle(); // paused, to resume at an hour a second
        w->close();
    }
    {
        auto w = start();
        const Shown again = shown(*w);
        EXPECT_TRUE(again.light);
        EXPECT_FALSE(again.labels);
        EXPECT_TRUE(again.orbits);
        EXPECT_FALSE(again.minor);
        EXPECT_EQ(again.centre, "Marte");
        EXPECT_FALSE(w->clock().running());
        w->clock().toggle();
        EXPECT_EQ(w->clock().speed(), 3600);
        w->clock().toggle();
        w->show();
        EXPECT_EQ(w->size(), QSize(1000, 900));

        prompts.answers.push_back(QMessageBox::Yes);
        QAction* reset = w->findChild<QAction*>("act_reset_settings");
        ASSERT_NE(reset, nullptr);
        reset->trigger();
        EXPECT_EQ(prompts.last().kind, "question");
        const Shown now = shown(*w);
        EXPECT_FALSE(now.light);
        EXPECT_TRUE(now.labels && now.minor);
        EXPECT_EQ(now.centre, "Sol");
        w->hide();
        QSettings().remove("ventana_principal"); // what hiding it kept: a fresh start below
    }
    {
        auto w = start();
        const Shown fresh = shown(*w);
        EXPECT_FALSE(fresh.light);
        EXPECT_TRUE(fresh.labels && fresh.orbits && fresh.minor);
        EXPECT_EQ(fresh.centre, "Sol");
        w->clock().toggle();
        EXPECT_EQ(w->clock().speed(), SimulationClock::DEFAULT_RESUME_SPEED);
        w->clock().toggle();
    }
}

// A window's size and place and its named splitters' sizes come back when it is made again.
TEST(Settings, AWindowsLayoutComesBack) {
    const auto make = [](QDialog& d) {
        auto* layout = new QVBoxLayout(&d);
        auto* split = new QSplitter(Qt::Vertical, &d);
        split->setObjectName("split");
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        layout->addWidget(split);
        return split;
    };
    QList<int> sizes;
    {
        QDialog d;
        QSplitter* split = make(d);
        settings::keep_layout(&d, "ventanas/prueba");
        d.show();
        d.setGeometry(50, 60, 500, 400);
        split->setSizes({300, 80});
        sizes = split->sizes();
        emit split->splitterMoved(300, 1);
        d.close();
    }
    QDialog d;
    QSplitter* split = make(d);
    settings::keep_layout(&d, "ventanas/prueba");
    d.show();
    EXPECT_EQ(d.size(), QSize(500, 400));
    EXPECT_EQ(split->sizes(), sizes);
    d.close();
}

// A save dialog opens in the folder a file of its kind was last saved to; a cancelled dialog or a
// folder that is gone changes nothing.
TEST(Settings, ExportsStartInTheLastFolderOfTheirKind) {
    testing_support::TempAppRoot root;
    const QString csv_dir = QString::fromStdString((root.path() / "hojas").string());
    QDir().mkpath(csv_dir);
    EXPECT_EQ(settings::export_start("csv", "eventos.csv"), "eventos.csv");
    settings::remember_export("csv", csv_dir + "/uno.csv");
    settings::remember_export("csv", QString()); // cancelled
    EXPECT_EQ(settings::export_start("csv", "eventos.csv"), csv_dir + "/eventos.csv");
    EXPECT_EQ(settings::export_start("pdf", "Reporte.pdf"), "Reporte.pdf");
    QDir(csv_dir).removeRecursively();
    EXPECT_EQ(settings::export_start("csv", "eventos.csv"), "eventos.csv");
}

} // namespace
