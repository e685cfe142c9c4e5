#pragma once
// The text and pictures of the object information panel, kept apart from the window so the exact
// texts can be built and checked without widgets.

#include "events/body_report.hpp"
#include "simulation/solar_system.hpp"

#include <QString>

#include <string>

namespace info {

/// Fixed-point text with `decimals` decimals, '.' as the decimal point, exactly rounded.
std::string fixed(double value, int decimals);
/// Rounded to a whole number, with a full stop between groups of three digits (149.597.871).
std::string grouped(double value);
/// A distance in km as the panel shows it: grouped, to the nearest km below a million km and to
/// the nearest thousand km from there (227.943.000).
std::string distance_km(double km);
/// Two-decimal mantissa, 'e', sign and at least two exponent digits (5.97e+24).
std::string scientific(double value);
/// The whole panel text of a body's report: "Sol" and unknown names get their short texts.
std::string panel_text(const events::BodyReport& report);
/// The panel text of `name` at the model's current positions, with the physical data of the
/// database at db_path.
std::string panel_text(const sim::SolarSystem& model, const std::string& name,
                       const std::string& db_path);

/// The three picture extensions, in the order they are looked up.
inline constexpr const char* PICTURE_EXTENSIONS[] = {".png", ".jpg", ".jpeg"};

/// File name stem of an object's picture: the name itself, with the characters that could lead
/// out of the picture folder or are not allowed in file names ('/', '\\', ':', control characters
/// and '%' itself) written as %XX, so distinct names keep distinct files.
QString picture_stem(const QString& name);
/// "images/" + stem + ext: the picture's path relative to the data folder (db::data_dir).
QString picture_path(const QString& name, const QString& ext);
/// The file of the first existing picture of name in extension order, or empty.
QString find_picture(const QString& name);

/// Stores `source` as the one picture of `name` with extension `ext` (".png", ".jpg" or
/// ".jpeg") in the data folder's picture folder: creates the folder when missing, puts a whole copy
/// in place of the old picture and then removes the pictures of the other kinds, so a failed copy
/// never loses the stored picture. Returns an empty text on success, else what went wrong.
QString store_picture(const QString& name, const QString& source, const QString& ext);

} // namespace info
