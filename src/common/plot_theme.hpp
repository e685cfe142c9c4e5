#pragma once
// The colours of the theme in force for the plots of the planner's windows, which draw themselves
// outside the style sheet.

class QCustomPlot;

/// Background, axes, labels and legend in the colours of the theme in force: the main window
/// installs a style sheet on the application only for its dark theme.
void apply_plot_theme(QCustomPlot* plot);
