#pragma once
// A combo box for texts of any length (place and session names typed by the user): it keeps a
// modest width whatever its entries, shows the current text cut with "…" where it does not fit, and
// gives every entry, and the box itself, the whole text as tooltip.

#include <QComboBox>

class ElidingComboBox : public QComboBox {
public:
    /// Characters the box is sized for, whatever its entries hold.
    static constexpr int MIN_CONTENTS_LENGTH = 24;

    explicit ElidingComboBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void set_tooltips(int first, int last);
};
