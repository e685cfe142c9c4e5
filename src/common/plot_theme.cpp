#include "common/plot_theme.hpp"

#include <QApplication>

#include <qcustomplot.h>

void apply_plot_theme(QCustomPlot* plot) {
    const bool dark = !qApp->styleSheet().isEmpty();
    const QColor background = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(Qt::white);
    const QColor ink = dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(Qt::black);
    plot->setBackground(background);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setBasePen(QPen(ink));
        axis->setTickPen(QPen(ink));
        axis->setSubTickPen(QPen(ink));
        axis->setTickLabelColor(ink);
        axis->setLabelColor(ink);
    }
    QColor legend_background = background;
    legend_background.setAlpha(200); // the curves behind it stay visible
    plot->legend->setBrush(legend_background);
    plot->legend->setTextColor(ink);
    plot->legend->setBorderPen(QPen(ink));
}
