#pragma once
// Typing a whole date into a date field. Qt's date fields refuse a key typed over a selection that
// spans several sections (Ctrl+A, then "2027-02-19 21:00:00" keeps the old year): the first key
// would replace the whole text with a single digit, which no section accepts.

class QDateTimeEdit;

/// Makes `field` take a date typed over a selection of several sections: the first key goes into
/// the first selected section, the rest follow section by section as they do when typed into an
/// unselected field.
void accept_typing_over_selection(QDateTimeEdit* field);
