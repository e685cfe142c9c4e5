#pragma once
// The place lists of the windows open on the place the user chose last in any of them, kept in
// the application's settings (organisation and application name), so the alphabetical first
// place is only the default of a first run.

#include <QString>

class QComboBox;

/// The place last chosen in a place list, or an empty text when none was.
QString last_place();

/// Keeps `name` as the place last chosen.
void set_last_place(const QString& name);

/// Makes the last chosen place current in `combo` when it lists it (the combo's own default
/// stays otherwise), and from now on keeps each place the user picks there as the last chosen.
void follow_last_place(QComboBox* combo);
