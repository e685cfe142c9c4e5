#pragma once
// "Qué observar", the tab of "Esta Noche" that answers what a place sees well in the chosen night:
// the criteria (limiting magnitude, minimum altitude and time, distance to the Moon, kinds, never
// observed), the ranked table with the score's parts and the diary's last observation, the sky
// chart centred on a double-clicked row, and the way to the observing list. The computation is
// the core's (planner/suggestions.hpp); the panel holds the criteria and shows the answer.

#include "events/night_planner.hpp"
#include "planner/observer_site.hpp"
#include "planner/sky.hpp"
#include "planner/suggestions.hpp"

#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class SkyMapForm;

class SuggestionsPanel : public QWidget {
    Q_OBJECT
public:
    /// Column of each value in the table.
    enum Column {
        col_name,
        col_type,
        col_mag,
        col_score,
        col_best,
        col_alt,
        col_az,
        col_window,
        col_minutes,
        col_moon,
        col_last,
        col_score_alt,
        col_score_mag,
        col_score_surface,
        col_score_moon,
        col_surface,
        col_count
    };
    /// The limiting magnitude of the quick choice "A simple vista".
    static constexpr double NAKED_EYE_MAG = 6.0;

    /// A panel on the database at db_path with its sky and model (shared with "Esta Noche"). The
    /// limiting magnitude starts at the chosen equipment's, else at the criteria's default.
    SuggestionsPanel(const QString& db_path, std::shared_ptr<const planner::Sky> sky,
                     std::shared_ptr<const sim::SolarSystem> model, QWidget* parent = nullptr);
    ~SuggestionsPanel() override;

    /// The night to suggest for, on the clock of `zone`; none for a place that cannot be computed
    /// with. Computes at once when the panel is shown, else the next time it is.
    void set_night(const std::optional<planner::ObserverSite>& site,
                   const events::NightSummary& night, const QTimeZone& zone);
    /// Reads the criteria from the fields and fills the table.
    void recompute();
    /// The criteria the fields hold; none with the limiting magnitude's field unreadable.
    std::optional<planner::SuggestionCriteria> criteria() const;
    /// The last answer shown.
    const planner::SuggestionNight& answer() const { return answer_; }

    /// Opens the sky chart (once; later calls reuse it) centred on the object of the table's row
    /// (in the order shown) and returns it; null for no such row.
    SkyMapForm* show_on_chart(int row);
    /// Puts the selected rows' objects on the observing list through `add_to_list`.
    void add_selected_to_list();

    /// What adds a name to the observing list ("Esta Noche" resolves it, stores it and says why
    /// when it cannot); returns whether the list holds it afterwards.
    std::function<bool(const QString&)> add_to_list;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void init_ui();
    void fill_table();
    const planner::Suggestion* suggestion_at(int view_row) const;
    QString clock_text(double jd, const QString& format) const;

    QString db_path;
    std::shared_ptr<const planner::Sky> sky;
    std::shared_ptr<const sim::SolarSystem> model;
    std::unique_ptr<planner::SuggestionCatalogue> catalogue; ///< read on first use
    std::optional<planner::ObserverSite> site;
    events::NightSummary night;
    QTimeZone zone;
    bool stale = false; ///< the night changed while the panel was hidden
    planner::SuggestionNight answer_;
    std::optional<double> equipment_mag;
    std::unique_ptr<sim::SolarSystem> chart_model; ///< what the chart draws
    QPointer<SkyMapForm> chart;

    QComboBox* cb_limit = nullptr;
    QLineEdit* txt_limit_mag = nullptr;
    QSpinBox* spin_min_alt = nullptr;
    QSpinBox* spin_min_minutes = nullptr;
    QSpinBox* spin_moon_sep = nullptr;
    std::map<planner::SuggestionKind, QCheckBox*> chk_kinds;
    QCheckBox* chk_never_observed = nullptr;
    QLabel* lbl_suggestions = nullptr;
    QStandardItemModel* table_model = nullptr;
    QSortFilterProxyModel* sorter = nullptr;
    QTableView* table = nullptr;
    QPushButton* btn_add_to_list = nullptr;
    QPushButton* btn_show_chart = nullptr;
};
