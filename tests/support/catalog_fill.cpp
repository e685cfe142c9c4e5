#include "support/catalog_fill.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <random>

namespace testing_support {

void fill_catalog(const std::string& db_path, int count) {
    SQLite::Database db(db_path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement ins(db, "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,"
                              "M0_deg,epoch_jd) VALUES(?,?,?,?,?,?,?,?,?)");
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> a(1.5, 5.5), e(0.0, 0.4), inc(0.0, 30.0),
        ang(0.0, 360.0);
    for (int k = 0; k < count; ++k) {
        ins.bind(1, "Sintetico " + std::to_string(k + 1));
        ins.bind(2, "asteroid");
        ins.bind(3, a(rng));
        ins.bind(4, e(rng));
        ins.bind(5, inc(rng));
        ins.bind(6, ang(rng));
        ins.bind(7, ang(rng));
        ins.bind(8, ang(rng));
        ins.bind(9, 2460000.5);
        ins.exec();
        ins.reset();
    }
    tx.commit();
}

} // namespace testing_support
