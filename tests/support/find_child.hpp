#pragma once
// Tests reach a window's widgets by their object names, as a user reaches them by their labels.

#include <QObject>

template <class T> T* child(QObject& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}
