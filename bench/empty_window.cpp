// The yardstick of the start-up benchmark: an empty Qt Widgets main window, shown as the program
// shows its own, that prints the program's ready line once its event loop runs.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 800);
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.show();
    QTimer::singleShot(0, &app, [] { std::cout << "astralda: ready" << std::endl; });
    return app.exec();
}
