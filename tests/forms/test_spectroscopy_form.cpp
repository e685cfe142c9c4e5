// The spectroscopy window driven as a user would: import, process, calibrate, reference lines,
// saving, and every message on the way. Images are small synthetic spectra written by the tests.

#include "common/clock.hpp"
#include "forms/spectroscopy_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <qcustomplot.h>

#include <filesystem>
#include <fstream>
#include <vector>

using testing_support::ScriptedPrompts;

namespace {

// Drives SpectroscopyForm through its widgets the way a user would, and checks the spectrum, plot,
// calibration and database rows it produces. Each test gets a SeededDb and a synthetic PNG from
// the fixture. ScriptedPrompts answers file dialogs from its queue and records every message
// shown. The clock is pinned, so saved timestamps are known in advance. find_widgets runs first in
// every test, because the tests touch the form only through the pointers it fills. Expected
// intensities follow from the image geometry below, so changing the picture means recomputing
// CONTINUUM and LINE.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 100;
// Columns that get a bright one-pixel emission line. The process test checks x == 100, 300 and 500
// by hand, so both places must change together.
const int LINE_COLUMNS[] = {100, 300, 500};
// Band rows 49-51 hold 60 (220 on the lines); strips 46-48 and 52-54 hold 20, 20 and the trace's
// edge row: each strip averages 100 / 3 (260 / 3 on a line), so the continuum nets 80 / 3 and a
// line 400 / 3.
constexpr double CONTINUUM = 80.0 / 3.0;
// The highest net value in the spectrum; the look test places labels at 0.9 times this.
constexpr double LINE = 400.0 / 3.0;

/// A colour spectrum picture: dark sky, a bright trace on rows 48-52, three emission lines.
std::string write_spectrum_image(const std::filesystem::path& dir) {
    // All three channels are equal, so the colour picture carries a single grey level per pixel.
    // 20 is the sky level the background strips measure.
    cv::Mat img(HEIGHT, WIDTH, CV_8UC3, cv::Scalar(20, 20, 20));
    // rowRange excludes its end, so rows 48-52 form a five-row trace. A band of 3 around row 50
    // sits inside it, while each strip reaches one edge row, 48 or 52.
    img.rowRange(48, 53).setTo(cv::Scalar(60, 60, 60));
    for (int x : LINE_COLUMNS) {
        // Only the trace rows are overwritten, so a line column is 220 inside rows 48-52 and sky
        // (20) everywhere else.
        img(cv::Range(48, 53), cv::Range(x, x + 1)).setTo(cv::Scalar(220, 220, 220));
    }
    const std::string path = (dir / "espectro.png").string();
    // Written into the temporary root when the fixture is built, so each test imports its own
    // copy.
    cv::imwrite(path, img);
    return path;
}

// The spectroscopy window's widgets, found by their object names.
struct SpectroscopyWidgets {
    // Object picker: the item text is the object name and the item data is its obs_objects row id.
    QComboBox* cb_object = nullptr;
    // Centre row of the extraction band. Import fills it with h / 2 and save stores it.
    QLineEdit* txt_row = nullptr;
    // Band height and background strip width in rows; both default to 3.
    QLineEdit* txt_band = nullptr;
    QLineEdit* txt_bg = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_process = nullptr;
    QPushButton* btn_save = nullptr;
    // Two pixel/wavelength pairs that btn_calc fits with wavelength = a * x + b.
    QLineEdit* txt_x1 = nullptr;
    QLineEdit* txt_l1 = nullptr;
    QLineEdit* txt_x2 = nullptr;
    QLineEdit* txt_l2 = nullptr;
    QPushButton* btn_calc = nullptr;
    // Fitted a and b, shown with six decimals after a fit.
    QLabel* lbl_a = nullptr;
    QLabel* lbl_b = nullptr;
    QCustomPlot* canvas = nullptr;
    // Reference-line groups; toggling any of them redraws the plot.
    QCheckBox* chk_balmer = nullptr;
    QCheckBox* chk_na = nullptr;
    QCheckBox* chk_he = nullptr;
    QCheckBox* chk_oiii = nullptr;
};

// Finds every widget of the window; a missing one fails the test (require).
void find_widgets(SpectroscopyForm& form, SpectroscopyWidgets& ui) {
    // A missing widget fails through an assertion, so callers wrap find_widgets in
    // ASSERT_NO_FATAL_FAILURE and stop before using a null pointer.
    ui.cb_object = require<QComboBox>(form, "cb_object");
    ui.txt_row = require<QLineEdit>(form, "txt_row");
    ui.txt_band = require<QLineEdit>(form, "txt_band");
    ui.txt_bg = require<QLineEdit>(form, "txt_bg");
    ui.btn_import = require<QPushButton>(form, "btn_import");
    ui.btn_process = require<QPushButton>(form, "btn_process");
    ui.btn_save = require<QPushButton>(form, "btn_save");
    ui.txt_x1 = require<QLineEdit>(form, "txt_x1");
    ui.txt_l1 = require<QLineEdit>(form, "txt_l1");
    ui.txt_x2 = require<QLineEdit>(form, "txt_x2");
    ui.txt_l2 = require<QLineEdit>(form, "txt_l2");
    ui.btn_calc = require<QPushButton>(form, "btn_calc");
    ui.lbl_a = require<QLabel>(form, "lbl_a");
    ui.lbl_b = require<QLabel>(form, "lbl_b");
    ui.canvas = require<QCustomPlot>(form, "canvas");
    ui.chk_balmer = require<QCheckBox>(form, "chk_balmer");
    ui.chk_na = require<QCheckBox>(form, "chk_na");
    ui.chk_he = require<QCheckBox>(form, "chk_he");
    ui.chk_oiii = require<QCheckBox>(form, "chk_oiii");
}

// Rebuilt for each test: a seeded database, scripted prompts and the synthetic image.
class SpectroscopyFormTest : public testing::Test {
protected:
    void SetUp() override {
        // Pins the form's clock so the utc and jd columns written by a save are predictable.
        set_fixed_now(QDateTime(QDate(2025, 3, 7), QTime(21, 30, 0), Qt::UTC));
    }
    // A default QDateTime is invalid; passing it releases the pinned time after each test.
    void TearDown() override { set_fixed_now(QDateTime()); }

    // Each call opens its own connection and closes it on return, so the row is written before a
    // form reads the list. Row ids follow insertion order, and the tests rely on this for
    // object_id.
    void add_object(int session, const char* name) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        SQLite::Statement ins(db,
                              "INSERT INTO obs_objects (session_id, object_name) VALUES (?, ?)");
        ins.bind(1, session);
        ins.bind(2, name);
        ins.exec();
    }

    // Used to break the schema, by dropping tables or adding triggers, before a form is built.
    void run_sql(const char* sql) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    // The table name is concatenated into the SQL, so callers pass only literals.
    long long count(const char* table) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, std::string("SELECT COUNT(*) FROM ") + table);
        q.executeStep();
        return q.getColumn(0).getInt64();
    }

    /// Imports and processes the synthetic picture in the form of `ui`.
    void import_and_process(const SpectroscopyWidgets& ui) {
        // Queues the image for the next open-file prompt. Without it the dialog counts as
        // cancelled, and processing warns that no image was imported.
        prompts.files.push_back(QString::fromStdString(image));
        QTest::mouseClick(ui.btn_import, Qt::LeftButton);
        QTest::mouseClick(ui.btn_process, Qt::LeftButton);
    }

    // The four texts are set verbatim, so callers can pass padded, empty or malformed strings to
    // exercise the form's parsing.
    void calibrate(const SpectroscopyWidgets& ui, const char* x1, const char* l1, const char* x2,
                   const char* l2) {
        ui.txt_x1->setText(x1);
        ui.txt_l1->setText(l1);
        ui.txt_x2->setText(x2);
        ui.txt_l2->setText(l2);
        QTest::mouseClick(ui.btn_calc, Qt::LeftButton);
    }

    // Declared before image: members initialise in declaration order, and image is written into
    // root's directory.
    testing_support::SeededDb root;
    ScriptedPrompts prompts;
    std::string image = write_spectrum_image(root.path());
};

/// The reference labels on the plot, in drawing order.
QStringList label_texts(QCustomPlot* plot) {
    // Collects only QCPItemText items, in the plot's item order. That order follows the ticked
    // groups, not wavelength.
    QStringList texts;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(plot->item(i))) {
            texts << text->text();
        }
    }
    return texts;
}

// Counts the vertical markers; the reference-line tests expect one per label.
int marker_count(QCustomPlot* plot) {
    int n = 0;
    for (int i = 0; i < plot->itemCount(); ++i) {
        n += qobject_cast<QCPItemStraightLine*>(plot->item(i)) != nullptr ? 1 : 0;
    }
    return n;
}

} // namespace

// Inserted as ids 1 (Vega), 2 (Marte) and 3 (Vega). The combo sorts by name, giving Marte 2, Vega
// 1, Vega 3, and keeps same-named objects from different sessions as separate entries.
TEST_F(SpectroscopyFormTest, ObjectsListedByNameWithTheirRowIds) {
    add_object(1, "Vega");
    add_object(1, "Marte");
    add_object(2, "Vega");
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    EXPECT_EQ(form.windowTitle(), "Espectroscopia");
    ASSERT_EQ(ui.cb_object->count(), 3);
    const QStringList names{"Marte", "Vega", "Vega"};
    const QList<qlonglong> ids{2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ui.cb_object->itemText(i), names[i]);
        EXPECT_EQ(ui.cb_object->itemData(i).toLongLong(), ids[i]);
    }
    // Defaults before any input: band and background of 3 rows, with Balmer and sodium ticked.
    EXPECT_EQ(ui.txt_band->text(), "3");
    EXPECT_EQ(ui.txt_bg->text(), "3");
    EXPECT_TRUE(ui.chk_balmer->isChecked());
    EXPECT_TRUE(ui.chk_na->isChecked());
    EXPECT_FALSE(ui.chk_he->isChecked());
    EXPECT_FALSE(ui.chk_oiii->isChecked());
}

TEST_F(SpectroscopyFormTest, ObjectListErrorIsPrintedAndTheWindowStillOpens) {
    struct Case {
        const char* what;
        bool remove_file;
    };
    // The dropping case has to come first, because DROP TABLE needs the database file that the
    // second case deletes.
    for (const Case c : {Case{"table missing", false}, Case{"no database file", true}}) {
        SCOPED_TRACE(c.what);
        if (c.remove_file) {
            std::filesystem::remove(root.db_path());
        } else {
            run_sql("DROP TABLE obs_objects");
        }
        // The load error goes to stdout rather than to a dialog, so it is captured instead of read
        // from prompts.
        testing::internal::CaptureStdout();
        SpectroscopyForm form;
        const std::string out = testing::internal::GetCapturedStdout();
        SpectroscopyWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        // rfind at position 0 checks that the output starts with the prefix.
        EXPECT_EQ(out.rfind("DB Error: ", 0), 0U) << out;
        EXPECT_EQ(ui.cb_object->count(), 0);
        // Reading the list never leaves an empty file that would pass for the database.
        EXPECT_EQ(std::filesystem::exists(root.db_path()), !c.remove_file);
    }
}

TEST_F(SpectroscopyFormTest, ImportCentresTheRowAndReportsTheSize) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    // No file is queued, so the dialog returns nothing and the form must leave its state alone.
    QTest::mouseClick(ui.btn_import, Qt::LeftButton); // cancelled
    EXPECT_TRUE(form.source_path.isEmpty());
    EXPECT_TRUE(ui.txt_row->text().isEmpty());
    ASSERT_EQ(prompts.count("open_file"), 1);
    EXPECT_EQ(prompts.last().text, "Seleccionar imagen");
    EXPECT_EQ(prompts.last().dir, "");
    EXPECT_EQ(prompts.last().filter, "Imágenes (*.png *.jpg *.jpeg *.bmp)");

    prompts.files.push_back(QString::fromStdString(image));
    QTest::mouseClick(ui.btn_import, Qt::LeftButton);
    EXPECT_EQ(form.source_path, QString::fromStdString(image));
    // 50 is HEIGHT / 2, the centre the form picks for a freshly imported picture.
    EXPECT_EQ(ui.txt_row->text(), "50");
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Info");
    EXPECT_EQ(prompts.last().text, "Imagen cargada. Tamaño: 640x100");
    EXPECT_TRUE(form.xs.empty()) << "importing does not extract";

    // An unreadable file is remembered, said to be unreadable, and changes nothing else.
    const auto bad = root.path() / "roto.png";
    // A text file with an image extension, so only decoding can reject it.
    std::ofstream(bad) << "not a picture";
    prompts.clear();
    ui.txt_row->setText("7");
    prompts.files.push_back(QString::fromStdString(bad.string()));
    QTest::mouseClick(ui.btn_import, Qt::LeftButton);
    EXPECT_EQ(form.source_path, QString::fromStdString(bad.string()));
    EXPECT_EQ(ui.txt_row->text(), "7");
    // Subtracting the file dialog leaves exactly one message, the warning: no information box
    // follows the failure.
    ASSERT_EQ(prompts.shown.size() - prompts.count("open_file"), 1U);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text, "No se pudo leer la imagen roto.png: el formato no se reconoce "
                                   "o el archivo está dañado.");

    // A FIFO would block the window on reading: refused with a warning, the earlier file kept.
    const auto fifo = root.path() / "tuberia.png";
    // A named pipe with no writer would block a reader, so the form has to look at the file type
    // before decoding.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    prompts.clear();
    prompts.files.push_back(QString::fromStdString(fifo.string()));
    QTest::mouseClick(ui.btn_import, Qt::LeftButton);
    // Still the unreadable file from the step before: a refused path is not remembered.
    EXPECT_EQ(form.source_path, QString::fromStdString(bad.string()));
    ASSERT_EQ(prompts.count("warning"), 1);
    EXPECT_TRUE(prompts.last().text.contains("no es un archivo normal"));
}

TEST_F(SpectroscopyFormTest, ProcessExtractsTheNetSpectrumAndPlotsPixels) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    // Processing with nothing imported must warn and leave the canvas exactly as it was built.
    QTest::mouseClick(ui.btn_process, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_EQ(prompts.last().text, "Importe una imagen primero.");
    EXPECT_EQ(ui.canvas->graphCount(), 0);
    EXPECT_TRUE(ui.canvas->xAxis->label().isEmpty());
    EXPECT_FALSE(ui.canvas->xAxis->grid()->visible());

    import_and_process(ui);
    ASSERT_EQ(form.xs.size(), static_cast<std::size_t>(WIDTH));
    ASSERT_EQ(form.ys.size(), static_cast<std::size_t>(WIDTH));
    // Each column's net value is the band mean minus the mean of both strips. Columns 100, 300 and
    // 500 carry a line; every other column carries the continuum.
    for (int x = 0; x < WIDTH; ++x) {
        const bool line = x == 100 || x == 300 || x == 500;
        EXPECT_EQ(form.xs[x], x);
        EXPECT_NEAR(form.ys[x], line ? LINE : CONTINUUM, 1e-12) << "column " << x;
    }
    ASSERT_EQ(ui.canvas->graphCount(), 1);
    EXPECT_EQ(ui.canvas->graph(0)->data()->size(), WIDTH);
    // Uncalibrated look: pixel axis, blue trace, and a dashed grid at alpha 0.6.
    EXPECT_EQ(ui.canvas->graph(0)->pen().color(), QColor("#14A0F0"));
    EXPECT_EQ(ui.canvas->xAxis->label(), "Píxeles (x)");
    EXPECT_EQ(ui.canvas->yAxis->label(), "Intensidad Relativa");
    EXPECT_TRUE(ui.canvas->xAxis->grid()->visible());
    EXPECT_EQ(ui.canvas->xAxis->grid()->pen().style(), Qt::DashLine);
    EXPECT_NEAR(ui.canvas->xAxis->grid()->pen().color().alphaF(), 0.6, 0.01);
    // Groups are ticked, but an uncalibrated plot has no reference lines.
    EXPECT_EQ(ui.canvas->itemCount(), 0);

    // A centre row outside the picture centres the band on h / 2; the field keeps the text.
    const std::vector<double> centred = form.ys;
    // Row 500 lies past the last row, 99.
    ui.txt_row->setText("500");
    QTest::mouseClick(ui.btn_process, Qt::LeftButton);
    EXPECT_EQ(ui.txt_row->text(), "500");
    // Equal vectors prove the fallback is row 50 exactly, not a clamp to the bottom edge, which
    // would read only sky.
    EXPECT_EQ(form.ys, centred);
    // Band 5 (rows 48-52) and strips of one row (47 and 53) take the whole trace: the net is
    // the trace itself, less the 20 of the sky.
    ui.txt_row->setText("50");
    ui.txt_band->setText("5");
    ui.txt_bg->setText("0");
    QTest::mouseClick(ui.btn_process, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(form.ys[0], 40.0);
    EXPECT_DOUBLE_EQ(form.ys[100], 200.0);
}

TEST_F(SpectroscopyFormTest, ProcessFailuresKeepThePreviousSpectrum) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    import_and_process(ui);
    // Baseline from a good extraction. The loop below replaces ys with ones and expects them to
    // survive each failed click.
    const std::vector<double> before = form.ys;
    ASSERT_EQ(before.size(), static_cast<std::size_t>(WIDTH));

    struct Case {
        const char* what;
        const char* row;
        const char* band;
        const char* bg;
        bool missing_image;
        const char* exact_text; // or null: only the prefix is fixed
    };
    // Each case breaks one input. The first three fail while parsing, and the parser chooses its
    // own text, so only the prefix is fixed for them.
    const Case cases[] = {
        {"row not whole", "1.5", "3", "3", false, nullptr},
        {"band not a number", "50", "abc", "3", false, nullptr},
        {"background not a number", "50", "3", "3x", false, nullptr},
        {"image gone", "50", "3", "3", true, "Fallo al procesar: No se pudo leer la imagen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.txt_row->setText(c.row);
        ui.txt_band->setText(c.band);
        ui.txt_bg->setText(c.bg);
        if (c.missing_image) {
            // Points the form at a missing file after a good import, so parsing succeeds and
            // reading the image fails.
            form.source_path = QString::fromStdString((root.path() / "no_existe.png").string());
        }
        // Drawn over with different data, so a redraw from the failure would show.
        form.ys.assign(WIDTH, 1.0);
        form.draw_plot();
        prompts.clear();
        QTest::mouseClick(ui.btn_process, Qt::LeftButton);
        ASSERT_EQ(prompts.count("critical"), 1);
        EXPECT_EQ(prompts.last().title, "Error");
        if (c.exact_text != nullptr) {
            EXPECT_EQ(prompts.last().text, c.exact_text);
        } else {
            EXPECT_TRUE(prompts.last().text.startsWith("Fallo al procesar: "));
            EXPECT_GT(prompts.last().text.size(), QString("Fallo al procesar: ").size());
        }
        // A failed process neither replaces ys nor clears xs.
        EXPECT_EQ(form.ys, std::vector<double>(WIDTH, 1.0));
        EXPECT_EQ(form.xs.size(), static_cast<std::size_t>(WIDTH));
    }
    // Guards the check above: if the real spectrum were all ones, the comparison would prove
    // nothing.
    EXPECT_NE(before, std::vector<double>(WIDTH, 1.0));
}

TEST_F(SpectroscopyFormTest, CalibrationShowsSixDecimalsAndRejectsBadInput) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    // Before any fit, lbl_a shows 0.0 rather than the six-decimal form.
    EXPECT_EQ(ui.lbl_a->text(), "0.0");
    // Fitted before any image: stays in force for the extraction that follows.
    calibrate(ui, " 0 ", "400", "640", "720");
    EXPECT_EQ(ui.lbl_a->text(), "0.500000");
    EXPECT_EQ(ui.lbl_b->text(), "400.000000");
    // A successful fit shows no message.
    EXPECT_TRUE(prompts.shown.empty());
    import_and_process(ui);
    EXPECT_EQ(ui.canvas->xAxis->label(), "Longitud de onda (nm)");
    EXPECT_DOUBLE_EQ(ui.canvas->xAxis->range().lower, 400.0);
    // The last column is 639, so the axis ends at 0.5 * 639 + 400 = 719.5, not 720.
    EXPECT_DOUBLE_EQ(ui.canvas->xAxis->range().upper, 719.5);

    struct Case {
        const char* x1;
        const char* l1;
        const char* x2;
        const char* l2;
        const char* exact_text; // or null: only the prefix is fixed
    };
    // Equal x values leave no slope to fit and get their own message; the other cases fail number
    // parsing.
    const Case cases[] = {
        {"5", "400", "5", "700", "Datos inválidos: x1 no puede ser igual a x2"},
        {"abc", "400", "5", "700", nullptr},
        {"0", "", "5", "700", nullptr},
        {"0", "400", "5", "7,5,0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << " " << c.l1 << " " << c.x2 << " " << c.l2);
        prompts.clear();
        calibrate(ui, c.x1, c.l1, c.x2, c.l2);
        ASSERT_EQ(prompts.count("warning"), 1);
        EXPECT_EQ(prompts.last().title, "Error");
        if (c.exact_text != nullptr) {
            EXPECT_EQ(prompts.last().text, c.exact_text);
        } else {
            EXPECT_TRUE(prompts.last().text.startsWith("Datos inválidos: "));
        }
        // A rejected fit keeps the previous a and b and the wavelength axis.
        EXPECT_EQ(form.cal_a, 0.5);
        EXPECT_EQ(form.cal_b, 400.0);
        EXPECT_EQ(ui.lbl_a->text(), "0.500000");
        EXPECT_EQ(ui.canvas->xAxis->label(), "Longitud de onda (nm)");
    }

    // Both wavelengths 0 give a = b = 0: the form counts as uncalibrated again.
    calibrate(ui, "10", "0", "20", "0");
    EXPECT_FALSE(form.calibrated());
    EXPECT_EQ(ui.lbl_a->text(), "0.000000");
    EXPECT_EQ(ui.canvas->xAxis->label(), "Píxeles (x)");
    EXPECT_EQ(ui.canvas->itemCount(), 0);
}

// Labels come in group order (Balmer, sodium, He I, OIII), each group in its own order, and only
// for lines inside the fitted range.
TEST_F(SpectroscopyFormTest, ReferenceLinesOfTickedGroupsInsideTheRange) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    import_and_process(ui);
    struct Case {
        const char* what;
        const char* x1;
        const char* l1;
        const char* x2;
        const char* l2;
        bool he, oiii, balmer;
        QStringList labels;
    };
    const QStringList balmer_na{"Hα", "Hβ", "Hγ", "Na D2", "Na D1"};
    // The negative fit spans 400.5-720 nm and keeps the same lines. 656.28-700 shows the lower
    // bound is inclusive. 480-499.97 nm keeps Hβ and only one of the two OIII lines.
    const Case cases[] = {
        {"400-719.5 nm", "0", "400", "640", "720", false, false, true, balmer_na},
        {"negative slope", "0", "720", "640", "400", false, false, true, balmer_na},
        {"every group", "0", "400", "640", "720", true, true, true,
         balmer_na + QStringList{"He I", "OIII", "OIII"}},
        {"Balmer unticked", "0", "400", "640", "720", true, false, false,
         QStringList{"Na D2", "Na D1", "He I"}},
        {"range starting exactly at H-alpha", "0", "656.28", "639", "700", true, true, true,
         QStringList{"Hα"}},
        {"narrow range 480-500 nm", "0", "480", "640", "500", true, true, true,
         QStringList{"Hβ", "OIII"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes are set before the fit, so whatever each toggle redraws, the fit's redraw decides
        // the final plot.
        ui.chk_he->setChecked(c.he);
        ui.chk_oiii->setChecked(c.oiii);
        ui.chk_balmer->setChecked(c.balmer);
        calibrate(ui, c.x1, c.l1, c.x2, c.l2);
        EXPECT_EQ(label_texts(ui.canvas), c.labels);
        // One marker per label.
        EXPECT_EQ(marker_count(ui.canvas), c.labels.size());
    }

    // Any box redraws at once.
    calibrate(ui, "0", "400", "640", "720");
    ui.chk_he->setChecked(false);
    ui.chk_oiii->setChecked(false);
    ui.chk_balmer->setChecked(true);
    EXPECT_EQ(label_texts(ui.canvas), balmer_na);
    ui.chk_na->setChecked(false);
    EXPECT_EQ(label_texts(ui.canvas), (QStringList{"Hα", "Hβ", "Hγ"}));
    ui.chk_oiii->setChecked(true);
    EXPECT_EQ(label_texts(ui.canvas), (QStringList{"Hα", "Hβ", "Hγ", "OIII", "OIII"}));
}

TEST_F(SpectroscopyFormTest, ReferenceLineLooksAndLabelCornerAnchoring) {
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    // With sodium off, exactly the three Balmer lines remain, matched by index to the colour and
    // wavelength tables.
    ui.chk_na->setChecked(false);
    import_and_process(ui);
    calibrate(ui, "0", "400", "640", "720");
    // Pixel positions of item anchors only mean something once the window is shown and the axes
    // have a size and are replotted.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ui.canvas->replot();

    // Labels sit at 90% of the highest net value, the line peak 400 / 3.
    const double top = 0.9 * LINE;
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 191, 191), QColor(0, 0, 255)};
    const double nms[] = {656.28, 486.13, 434.05};
    int n = 0;
    for (int i = 0; i < ui.canvas->itemCount(); ++i) {
        if (auto* line = qobject_cast<QCPItemStraightLine*>(ui.canvas->item(i))) {
            SCOPED_TRACE(n);
            EXPECT_EQ(line->pen().style(), Qt::DotLine);
            EXPECT_EQ(line->pen().color().rgb(), colours[n].rgb());
            // Markers are drawn at alpha 0.8. The text colour below is compared whole, alpha
            // included, so labels are opaque.
            EXPECT_NEAR(line->pen().color().alphaF(), 0.8, 0.01);
            // Both points share the wavelength, so the straight line is vertical.
            EXPECT_DOUBLE_EQ(line->point1->coords().x(), nms[n]);
            EXPECT_DOUBLE_EQ(line->point2->coords().x(), nms[n]);
        } else if (auto* text = qobject_cast<QCPItemText*>(ui.canvas->item(i))) {
            SCOPED_TRACE(n);
            EXPECT_EQ(text->color(), colours[n]);
            EXPECT_DOUBLE_EQ(text->position->coords().x(), nms[n]);
            EXPECT_NEAR(text->position->coords().y(), top, 1e-9);
            // The turned text's bounding box: taller than wide, with its top-right corner on the
            // point.
            const QPointF anchor = text->position->pixelPosition();
            QPolygonF corners;
            for (QCPItemAnchor* a :
                 {text->topLeft, text->topRight, text->bottomRight, text->bottomLeft}) {
                corners << a->pixelPosition();
            }
            const QRectF box = corners.boundingRect();
            EXPECT_GT(box.height(), box.width());
            EXPECT_NEAR(box.right(), anchor.x(), 1.0);
            EXPECT_NEAR(box.top(), anchor.y(), 1.0);
            // n advances only on labels, so each marker must come right before its own label for
            // the indices to pair.
            ++n;
        }
    }
    EXPECT_EQ(n, 3);
    form.close();
}

// Both cases share one database, so the second saved spectrum gets id 2.
TEST_F(SpectroscopyFormTest, SaveStoresTheSpectrumAndEveryPoint) {
    // Inserted as ids 1 (M42) and 2 (Betelgeuse). Sorted by name, M42 lands at index 1 with id 1,
    // which object_id must show.
    add_object(4, "M42");
    add_object(4, "Betelgeuse");
    struct Case {
        const char* what;
        int session;
        int observation;
        bool calibrate;
        const char* row_typed; // at the moment of saving
        long long row_stored;
    };
    // The first case stores row 500 as typed, though it lies outside the picture. The second
    // stores an empty row as 0. Session 0 is stored as 0, while observation 0 becomes NULL.
    const Case cases[] = {
        {"uncalibrated, from the main window", 0, 0, false, "500", 500},
        {"calibrated, for an observation", 7, 3, true, "", 0},
    };
    long long expected_id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own form with its session and observation ids.
        SpectroscopyForm form(c.session, c.observation);
        SpectroscopyWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        ui.cb_object->setCurrentIndex(1); // M42, the second by name
        import_and_process(ui);
        if (c.calibrate) {
            calibrate(ui, "0", "400", "640", "720");
        }
        // Set after processing, so the stored row is read from the field at save time, not taken
        // from the extraction.
        ui.txt_row->setText(c.row_typed);
        prompts.clear();
        QTest::mouseClick(ui.btn_save, Qt::LeftButton);
        ASSERT_EQ(prompts.count("information"), 1) << prompts.last().text.toStdString();
        EXPECT_EQ(prompts.last().title, "Éxito");
        EXPECT_EQ(prompts.last().text, "Espectro guardado correctamente en la base de datos.");
        ++expected_id;

        SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement head(db, "SELECT id, session_id, object_id, observation_id, source_path, "
                                   "csv_path, center_row, calibration_a, calibration_b, utc, jd, "
                                   "description FROM obs_spectra ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(head.executeStep());
        const long long id = head.getColumn(0).getInt64();
        EXPECT_EQ(id, expected_id);
        EXPECT_EQ(head.getColumn(1).getInt(), c.session);
        EXPECT_EQ(head.getColumn(2).getInt64(), 1);
        if (c.observation > 0) {
            EXPECT_EQ(head.getColumn(3).getInt(), c.observation);
        } else {
            EXPECT_TRUE(head.getColumn(3).isNull());
        }
        EXPECT_EQ(head.getColumn(4).getString(), image);
        EXPECT_TRUE(head.getColumn(5).isNull());
        EXPECT_EQ(head.getColumn(6).getInt64(), c.row_stored);
        EXPECT_EQ(head.getColumn(7).getDouble(), c.calibrate ? 0.5 : 0.0);
        EXPECT_EQ(head.getColumn(8).getDouble(), c.calibrate ? 400.0 : 0.0);
        EXPECT_EQ(head.getColumn(9).getString(), "2025-03-07 21:30:00");
        // jd is stored as a REAL value, not as text.
        EXPECT_TRUE(head.getColumn(10).isFloat());
        // The same instant as the text: 2025-03-07 21:30 UTC is JD 2460742.3958333.
        EXPECT_NEAR(head.getColumn(10).getDouble(), 2460742.39583333333, 1e-9);
        EXPECT_TRUE(head.getColumn(11).isNull());

        SQLite::Statement points(db, "SELECT x, intensity, wavelength_nm FROM obs_spectra_points "
                                     "WHERE spectrum_id = ? ORDER BY id");
        points.bind(1, static_cast<int64_t>(id));
        int x = 0;
        while (points.executeStep()) {
            ASSERT_LT(x, WIDTH);
            EXPECT_EQ(points.getColumn(0).getDouble(), x);
            EXPECT_EQ(points.getColumn(1).getDouble(), form.ys[x]);
            // Uncalibrated points store 0 as wavelength. Calibrated ones store a * x + b; for
            // example, x = 10 gives 405.
            EXPECT_EQ(points.getColumn(2).getDouble(), c.calibrate ? 0.5 * x + 400.0 : 0.0);
            ++x;
        }
        // Exactly one point per image column.
        EXPECT_EQ(x, WIDTH);
    }
}

TEST_F(SpectroscopyFormTest, SaveRefusesWithoutSpectrumObjectOrValidRow) {
    {
        SpectroscopyForm form; // no objects at all
        SpectroscopyWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        // Nothing imported, then imported but not processed: each time the button says why.
        QTest::mouseClick(ui.btn_save, Qt::LeftButton);
        // Each refusal shows exactly one message and writes nothing.
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().text, "No hay ningún espectro que guardar: importe una imagen y "
                                       "pulse Procesar.");
        prompts.files.push_back(QString::fromStdString(image));
        QTest::mouseClick(ui.btn_import, Qt::LeftButton);
        prompts.clear();
        QTest::mouseClick(ui.btn_save, Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(
            prompts.last().text,
            "No hay ningún espectro que guardar: pulse Procesar para extraerlo de la imagen.");
        EXPECT_EQ(count("obs_spectra"), 0);
        import_and_process(ui);
        prompts.clear();
        QTest::mouseClick(ui.btn_save, Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().title, "Error");
        // With a spectrum ready, the empty object list is the remaining reason to refuse.
        EXPECT_EQ(prompts.last().text, "Seleccione un objeto.");
    }
    add_object(1, "Vega");
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    import_and_process(ui);
    // The row is checked again at save time, even though processing ran with row 50.
    ui.txt_row->setText("cincuenta");
    prompts.clear();
    QTest::mouseClick(ui.btn_save, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_TRUE(prompts.last().text.startsWith("Datos inválidos: "));
    EXPECT_EQ(count("obs_spectra"), 0);
    EXPECT_EQ(count("obs_spectra_points"), 0);
}

TEST_F(SpectroscopyFormTest, FailedSaveStoresNothing) {
    add_object(1, "Vega");
    // The write breaks half way through the points.
    run_sql("CREATE TRIGGER break_points BEFORE INSERT ON obs_spectra_points WHEN NEW.x = 300 "
            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    SpectroscopyForm form;
    SpectroscopyWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    import_and_process(ui);
    prompts.clear();
    QTest::mouseClick(ui.btn_save, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error BD");
    EXPECT_EQ(prompts.last().text, "disco lleno");
    // Both counts at 0 show that the header and the 300 earlier points were undone along with the
    // failing insert.
    EXPECT_EQ(count("obs_spectra"), 0);
    EXPECT_EQ(count("obs_spectra_points"), 0);
}
