#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("Tarvokia - Ombrelin");
    w.show();
    return app.exec();
}
