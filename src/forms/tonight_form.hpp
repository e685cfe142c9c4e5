#pragma once
// "Esta Noche": what a stored place sees in one night. A summary of the Sun and the Moon, a table
// of the Sun, the Moon, the planets and the observer's own list with their rise, transit and set,
// an altitude plot of the chosen rows over the night with the twilights, and the way from the plan
// to the observation log.

#include "events/eclipses.hpp"
#include "events/night_planner.hpp"
#include "forms/new_session_wizard.hpp"
#include "planner/horizon_profile.hpp"
#include "planner/observer_site.hpp"
#include "planner/sky.hpp"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class SearchForm;
class SuggestionsPanel;
class QTabWidget;

class TonightForm : public QDialog {
    Q_OBJECT
public:
    /// Column of each value in the table.
    enum Column {
        col_name,
        col_mag,
        col_rise,
        col_rise_az,
        col_transit,
        col_transit_alt,
        col_set,
        col_set_az,
        col_note
    };

    /// Builds the window on the database at db_path: the first place, today's date and the
    /// system's time zone, and computes the night.
    explicit TonightForm(const QString& db_path, QWidget* parent = nullptr);
    ~TonightForm() override;

    /// Recomputes the summary, the table and the plot for the chosen place, date and zone.
    void refresh();
    /// Adds the object a typed name means to the observing list; refuses an unknown name with a
    /// message. Returns whether the list holds the object afterwards.
    bool add_by_name(const QString& typed);
    /// Removes the selected rows that belong to the observing list.
    void remove_selected();
    /// Opens the new-session wizard with the place, the night's date and the list's first object.
    void start_session();
    /// A search window whose chosen object joins the observing list.
    std::unique_ptr<SearchForm> new_search_form();

    /// The instant the night's dark window opens (the end of astronomical twilight), or the
    /// sunset, or local midnight when the Sun gives neither: what the session's date is set to.
    double session_start_jd() const;
    /// What start_session puts into the wizard.
    SessionPrefill session_plan() const;

    /// What the eclipse line's link shows: for each eclipse of the night or the next day, what
    /// is seen from the place, its contacts on the chosen zone's clock with the body's altitude
    /// and azimuth, and the global description. Empty without an eclipse.
    QString eclipse_details() const;

    /// The names whose altitude curves the plot shows.
    QStringList plotted_names() const;
    /// The skyline the night's rises and sets are over ("Sobre el horizonte local" chosen and the
    /// place has one); empty otherwise.
    const planner::HorizonProfile& applied_horizon() const { return skyline_profile; }
    /// Opens the editor of the chosen place's skyline; the night is computed again when it is
    /// stored.
    void edit_horizon();

protected:
    /// Shows a window this one opens modally and returns its result. Tests override it to look
    /// at the window without a nested event loop.
    virtual int run_modal(QDialog& dialog);

private:
    void init_ui();
    void load_places();
    void load_zones();
    /// The chosen place with the chosen zone; none when no place is listed.
    std::optional<planner::ObserverSite> chosen_site() const;
    QTimeZone chosen_zone() const;
    QString time_text(const std::optional<double>& jd) const;
    void fill_summary();
    /// The eclipse line under the summary: each eclipse of the night or the next day with what
    /// is seen from the place and a link to its details; hidden when there is none.
    void fill_eclipse_line();
    QString eclipse_sentence(const events::Eclipse& e) const;
    void show_eclipse_details();
    void fill_table();
    void draw_plot();
    void add_from_field();

    QString db_path;
    /// The database's sky, shared with the wizard a session starts.
    std::shared_ptr<const planner::Sky> sky;
    /// The places cb_place lists, in its order.
    std::vector<planner::ObserverSite> places;
    events::NightTable night;
    /// The model the eclipses are searched on (the sky's, loaded once).
    std::shared_ptr<const sim::SolarSystem> eclipse_model;
    /// The eclipses of the night and of the day after it.
    std::vector<events::Eclipse> eclipses;
    /// Why the chosen place or zone is not computed with (Spanish); empty when the night is.
    QString refusal;
    /// The observing list's id of each row of `night` (0 for the Sun, the Moon and the planets).
    std::vector<qlonglong> row_list_ids;
    /// Whether each row of `night` is up at some time of the dark hours (planner::up_in_the_night).
    std::vector<bool> row_up;
    /// The V magnitude of each row of `night` as the dark window opens; none where it has none.
    std::vector<std::optional<double>> row_mag;
    /// See applied_horizon.
    planner::HorizonProfile skyline_profile;

    QComboBox* cb_place = nullptr;
    QDateEdit* date_edit = nullptr;
    QComboBox* cb_zone = nullptr;
    QCheckBox* chk_local_horizon = nullptr;
    QPushButton* btn_horizon = nullptr;
    QLabel* lbl_summary = nullptr;
    QLabel* lbl_eclipse = nullptr;
    QStandardItemModel* table_model = nullptr;
    QSortFilterProxyModel* sorter = nullptr;
    QTableView* table = nullptr;
    QCustomPlot* plot = nullptr;
    /// "Qué observar": the night's suggestions, in a tab beside the table and the plot.
    QTabWidget* tabs = nullptr;
    SuggestionsPanel* suggestions = nullptr;
    QLineEdit* txt_object = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_search = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_start_session = nullptr;
    QPushButton* btn_close = nullptr;
};
