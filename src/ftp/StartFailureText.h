#pragma once

#include <QStringList>

#include <exception>

// What the log says after "FTPD non avviabile su porta ...": why the server could not start and
// what the operator can do about it, in the settings window's own words. The engine's English text
// goes, at most, to a detail line of its own.
namespace StartFailureText {

// `failure`: what the start threw; `portText`: the FTP Port setting as written; `bindIP`: the
// FtpBindIP setting, trimmed.
QStringList Lines(const std::exception_ptr& failure, const QString& portText, const QString& bindIP);

} // namespace StartFailureText
