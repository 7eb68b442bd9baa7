#include "host/AlertSound.h"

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
    if (!QFileInfo::exists(filePath()))
        return;
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl::fromLocalFile(filePath()));
    }
    // play() returns at once; an effect still loading starts when it is ready.
    m_effect->play();
}
