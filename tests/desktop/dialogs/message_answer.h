#pragma once

#include "desktop/dialogs/message_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace qvd {

// While it lives, answers every message box the program shows as a user
// would: reads it, then presses its first button. The texts come with the
// lines broken as the box shows them, each after the number of the kind
// whose picture the box shows ("1: ..." for an error).
class MessageAnswer {
public:
    MessageAnswer() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<TfMB*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->buttons().isEmpty()) return;
            const QImage shown = box->findChild<QLabel*>(QStringLiteral("imBMP"))->pixmap().toImage();
            int kind = 0;
            while (kind < box->ilBMP().size() && box->ilBMP()[kind].toImage() != shown) ++kind;
            texts << QStringLiteral("%1: %2").arg(kind).arg(box->findChild<QLabel*>(QStringLiteral("lMsg"))->text());
            captions << box->windowTitle();
            box->buttons().first()->click();
        });
        timer_.start();
    }

    QStringList texts;
    // The window captions of the same boxes.
    QStringList captions;

private:
    QTimer timer_;
};

}  // namespace qvd
