#include "hostgui/AlertSound.h"

#include "host/RuntimeFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

AlertSound::AlertSound(QObject* parent) : QObject(parent) {}

QString AlertSound::filePath() const
{
    return RuntimeFilePath(QCoreApplication::applicationDirPath(), QString::fromUtf16(FileName));
}

void AlertSound::Play()
{
    if (!m_effect) {
        const QString path = filePath();
        if (!QFileInfo::exists(path))
            return;
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl::fromLocalFile(path));
    }
    // play() returns at once; an effect still loading starts when it is ready.
    m_effect->play();
}
