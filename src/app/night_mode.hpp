#pragma once
// Night mode ("Modo nocturno"): at the telescope every window, dialog, message box, table, plot,
// chart, picture and the orbit view is drawn in deep reds on black, and the mouse pointer is red,
// so that the eye stays adapted to the dark. Windows are drawn through a filter that keeps each
// pixel's brightness and turns it red; reports written to files (the PDF) are not touched.

#include <QImage>
#include <QRgb>
#include <QString>

namespace night {

/// A colour as night mode shows it: its brightness (the largest of its three channels) in red,
/// green and blue zero; alpha kept.
QRgb redden(QRgb colour);
/// Every pixel of image reddened.
QImage reddened(const QImage& image);

/// The style sheet of night mode: the dark theme's, with windows, menus and tooltips (drawn
/// outside the filter) black with red text.
QString style_sheet();

/// Switches night mode on or off for the whole application: every window open now or opened
/// later, and the mouse pointer. The style sheet is the caller's (it also owns the theme).
void set_enabled(bool on);
bool enabled();

} // namespace night
