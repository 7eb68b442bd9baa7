#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the UI thread, so that a host stopped by the system
// or from a terminal goes through its normal shutdown (placement saved, FTP stopped).
// One instance per process.
class TerminationSignal final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void requested();

private:
    static void Handler(int signalNumber);

    QSocketNotifier* m_notifier = nullptr;
};
