#include "desktop/core/smtp_transfer.h"

#include "desktop/core/program_module.h"

namespace qvd {

SmtpOutcome smtpTransfer(const SmtpMessage& message) {
    SmtpOutcome outcome;
    QString whyNot;
    auto* transfer = moduleFunction<SmtpTransferFunction>(kSmtpModule, kSmtpTransferExport, whyNot);
    if (!transfer) {
        outcome.result = SmtpOutcome::Result::Failed;
        outcome.step = MailStep::Connect;
        outcome.detail = whyNot.toUtf8();
        return outcome;
    }
    transfer(message, outcome);
    return outcome;
}

}  // namespace qvd
