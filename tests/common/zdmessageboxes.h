// Message boxes answered by script. While a MessageBoxScript lives,
// AfxMessageBox and AfxMessageBoxQuestion show nothing: each box's text and
// kind is kept in `boxes` and answered with the next of `answers`, or with
// `answer` once those have run out (1 = OK/Yes, 0 = No or closed). The hook
// that was set before comes back when the script goes, so scripts nest.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "msgboxdialog.h"

namespace zdtest
{

struct ShownBox {
    QString text;
    int kind = -1;
};

class MessageBoxScript
{
public:
    MessageBoxScript() : m_previous(MsgBoxDialog::testHook())
    {
        MsgBoxDialog::setTestHook([this](const QString& text, int kind) {
            boxes.append({text, kind});
            if (whenShown)
                whenShown(boxes.last());
            return answers.isEmpty() ? answer : answers.takeFirst();
        });
    }
    ~MessageBoxScript() { MsgBoxDialog::setTestHook(m_previous); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    QStringList texts() const
    {
        QStringList list;
        for (const ShownBox& b : boxes)
            list << b.text;
        return list;
    }
    // Forgets the boxes seen so far; the script stays.
    void clear() { boxes.clear(); }

    QList<ShownBox> boxes;
    QList<int> answers;
    int answer = 1;
    // Runs as each box comes up, before it is answered: to see what else
    // had happened by then.
    std::function<void(const ShownBox&)> whenShown;

private:
    MsgBoxDialog::TestHook m_previous;
};

} // namespace zdtest
