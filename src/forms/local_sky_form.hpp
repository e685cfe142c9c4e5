#pragma once
// "Cielo Local": the sky over a stored place at an instant (LocalSkyView), the instant following
// the main clock or set in its own field with steps, the display's choices, and the record of
// the object last clicked with its rise, transit and set that day and the way to the observing
// list and the log.

#include "forms/chart_record.hpp"
#include "forms/local_sky_view.hpp"
#include "planner/observer_site.hpp"

#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTextEdit;
class SimulationClock;

namespace planner {
class Sky;
class TargetMagnitudes;
} // namespace planner
namespace sim {
class SolarSystem;
}

class LocalSkyForm : public ChartRecordDialog {
    Q_OBJECT
public:
    /// The sky of `model` (copied: the window keeps no reference to it) over the place last
    /// chosen. With a clock, the instant follows it until the user sets one; without, it starts
    /// at the present instant.
    LocalSkyForm(const sim::SolarSystem& model, const SimulationClock* clock,
                 QWidget* parent = nullptr);
    ~LocalSkyForm() override;

    /// Shows the stored place with this id; false when it is not listed.
    bool set_place_id(std::int64_t id);
    /// Shows the UTC instant jd and stops following the main clock.
    void set_instant(double utc_jd);
    /// Moves the instant by `days` (a minute, an hour, a day) and stops following the clock.
    void step(double days);
    /// The present instant, and no longer the main clock's.
    void show_now();
    /// Follows the main clock (when there is one) or not.
    void follow_clock(bool on);
    /// Shows the record of a clicked object and keeps it as the selection.
    void show_object_info(const QVariantMap& info);
    /// Draws the field of the equipment chosen in "Equipo" at the selection, else at the view's
    /// centre, with its size in the label; removes it when "Campo del equipo" is off.
    void update_field();

    LocalSkyView* sky_view() const { return view; }
    double instant() const;
    std::optional<planner::ObserverSite> place() const;

protected:
    std::shared_ptr<const planner::Sky> record_sky() override { return sky; }

private:
    void init_ui();
    void load_places();
    void apply_place();
    void apply_instant(double utc_jd);
    void apply_options();
    /// "Salida 18:02 (az 62°)" and the rest of the day's lines of the record.
    QString day_events_text(const QVariantMap& info) const;

    std::shared_ptr<const planner::Sky> sky;
    const SimulationClock* clock = nullptr;
    std::vector<planner::ObserverSite> places;
    mutable std::unique_ptr<planner::TargetMagnitudes> magnitudes;

    LocalSkyView* view = nullptr;
    QComboBox* cb_place = nullptr;
    QDateTimeEdit* dt_time = nullptr;
    QLabel* lbl_local = nullptr;
    QCheckBox* chk_follow = nullptr;
    QPushButton* btn_now = nullptr;
    QCheckBox* chk_grid = nullptr;
    QCheckBox* chk_equator = nullptr;
    QCheckBox* chk_ecliptic = nullptr;
    QCheckBox* chk_figures = nullptr;
    QCheckBox* chk_constellation_names = nullptr;
    QCheckBox* chk_star_names = nullptr;
    QCheckBox* chk_milky_way = nullptr;
    QCheckBox* chk_deep_sky = nullptr;
    QCheckBox* chk_minor = nullptr;
    QCheckBox* chk_dim_below = nullptr;
    QCheckBox* chk_field = nullptr;
    QPushButton* btn_zenith = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_field = nullptr;
    QTextEdit* txt_info = nullptr;
    QPushButton* btn_add_observation = nullptr;
    QPushButton* btn_add_tonight = nullptr;
    QPushButton* btn_close = nullptr;
};
