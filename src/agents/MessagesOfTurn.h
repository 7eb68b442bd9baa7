#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

// The distinct messages given in one turn of the event loop. One move of the operator's makes
// several save attempts in a row, each refused alike: whoever reports the refusal does so once.
class MessagesOfTurn
{
public:
    using TurnEnded = std::function<void(const QStringList& messages)>;

    // turnEnded gets the turn's messages from the event loop; context owns this object.
    explicit MessagesOfTurn(QObject* context, TurnEnded turnEnded = {})
        : m_context(context), m_turnEnded(std::move(turnEnded))
    {
    }

    // False for a message already given in this turn.
    bool Add(const QString& message)
    {
        if (m_messages.contains(message))
            return false;
        if (m_messages.isEmpty()) {
            QTimer::singleShot(0, m_context, [this] {
                const QStringList messages = std::exchange(m_messages, {});
                if (m_turnEnded)
                    m_turnEnded(messages);
            });
        }
        m_messages << message;
        return true;
    }

private:
    QObject* m_context;
    TurnEnded m_turnEnded;
    QStringList m_messages;
};
