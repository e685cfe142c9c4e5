// Importing observer locations from CSV through the database editor, the way the "Importar CSV"
// button does it: read, check every line, insert in one transaction and re-read the grid. Target:
// 20,000 rows in under 2 s.
#include "forms/db_editor.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>

#include <QSqlTableModel>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// Rows alike to a real export: name, country and three numbers with decimals.
std::string locations_csv(int rows) {
    std::string text = "id,name,country,lat,lon,tz\r\n";
    for (int k = 0; k < rows; ++k) {
        const std::string n = std::to_string(k);
        text += n + ",Lugar " + n + ",ES," + std::to_string(-89.5 + (k % 179)) + "," +
                std::to_string(-179.25 + (k % 359)) + ",1.0\r\n";
    }
    return text;
}

void BM_ImportLocationsCsv(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    const std::string file = (root.path() / "locations.csv").string();
    std::ofstream(file, std::ios::binary) << locations_csv(rows);
    DatabaseEditorForm form;
    auto* grid = require<QTableView>(form, "view_observer_locations");
    auto* model = qobject_cast<QSqlTableModel*>(grid->model());
    if (model == nullptr) {
        state.SkipWithError("the editor has no grid of observer locations");
        return;
    }
    for (auto _ : state) {
        prompts.files.push_back(QString::fromStdString(file));
        form.import_csv(model);
        state.PauseTiming();
        if (model->rowCount() != rows + 10) {
            state.SkipWithError("the import did not store every row");
            break;
        }
        {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM observer_locations WHERE id > 10");
        }
        model->select();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ImportLocationsCsv)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
