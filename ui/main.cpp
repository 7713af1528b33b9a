#include "ui/main1.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPointer<tarvokia::Main1> main1 = new tarvokia::Main1();
    main1->show();
    const int rc = app.exec();
    delete main1.data();
    return rc;
}
