// SPDX-License-Identifier: GPL-3.0-or-later
// Getting Qt ready for the headless window tests, soaks and benchmarks:
// the offscreen platform unless another is asked for, and without the
// platform's note on every raised window, which is only noise here.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvokia::test {

inline void prepareHeadlessQt() {
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
        if (!m.startsWith(QLatin1String("This plugin does not support")))
            previous(type, context, m);
    });
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tarvokia::test
