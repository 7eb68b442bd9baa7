#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

// The alert chime "ding.wav" shipped with the program (RuntimeFilePath). Playing never waits and never fails:
// without a sound device or without the file nothing is heard, and nothing else changes.
class AlertSound final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char16_t* FileName = u"ding.wav";

    explicit AlertSound(QObject* parent = nullptr);
    void Play();
    QString filePath() const;

private:
    QSoundEffect* m_effect = nullptr; // made on first use: most hosts never play a sound
};
