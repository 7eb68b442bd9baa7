#pragma once

#include <QString>

#include <array>

// The items a manual synchronisation moves. The sent ones are listed in the order they are sent,
// the device database first; the received ones follow, in the order they are received.
enum class SyncItem
{
    DATABASE,
    AGENTI,
    CLIENTI,
    DESTIN,
    PARTITE,
    ARTICOLI,
    LOTTI,
    LISTINI,
    SCONTI,
    GIACENZE,
    TABELLE,
    IMMAGINI,
    CLIRIC,
    DOCUMENTI,
    INCASSI
};

struct SyncItemInfo
{
    SyncItem item;
    const char* name;     // the name label; its status label is name + "Ela"
    const char* caption;  // the name label's caption
    const char* fileName; // the file moved (empty for the images)
};

inline constexpr std::array<SyncItemInfo, 15> kSyncItems{{
    {SyncItem::DATABASE, "DATABASE", "DATABASE", "tarno.db"},
    {SyncItem::AGENTI, "AGENTI", "AGENTI", "AGENTI.TXT"},
    {SyncItem::CLIENTI, "CLIENTI", "CLIENTI", "CLIENTI.TXT"},
    {SyncItem::DESTIN, "DESTIN", "DESTIN", "DESTIN.TXT"},
    {SyncItem::PARTITE, "PARTITE", "PARTITE", "PARTITE.TXT"},
    {SyncItem::ARTICOLI, "ARTICOLI", "ARTICOLI", "ARTICOLI.TXT"},
    {SyncItem::LOTTI, "LOTTI", "LOTTI", "LOTTI.TXT"},
    {SyncItem::LISTINI, "LISTINI", "LISTINI", "LISTINI.TXT"},
    {SyncItem::SCONTI, "SCONTI", "SCONTI", "SCONTI.TXT"},
    {SyncItem::GIACENZE, "GIACENZE", "GIACENZE", "GIACENZE.TXT"},
    {SyncItem::TABELLE, "TABELLE", "TABELLE", "TABELLE.TXT"},
    {SyncItem::IMMAGINI, "IMMAGINI", "IMMAGINI", ""},
    {SyncItem::CLIRIC, "CLIRIC", "CLIENTI", "CLIENTI.TXT"},
    {SyncItem::DOCUMENTI, "DOCUMENTI", "DOCUMENTI", "DOCUMENTI.TXT"},
    {SyncItem::INCASSI, "INCASSI", "INCASSI", "INCASSI.TXT"},
}};

// The ten tables sent unless the device database or a backup is asked for, in the order sent.
inline constexpr std::array kSentTables{
    SyncItem::AGENTI, SyncItem::CLIENTI, SyncItem::DESTIN, SyncItem::PARTITE,  SyncItem::ARTICOLI,
    SyncItem::LOTTI,  SyncItem::LISTINI, SyncItem::SCONTI, SyncItem::GIACENZE, SyncItem::TABELLE};
// The items fetched from the device, in the order received.
inline constexpr std::array kReceivedItems{SyncItem::CLIRIC, SyncItem::DOCUMENTI, SyncItem::INCASSI};

inline const SyncItemInfo& InfoOf(SyncItem item)
{
    return kSyncItems[static_cast<std::size_t>(item)];
}
inline QString StatusLabelName(SyncItem item)
{
    return QString::fromLatin1(InfoOf(item).name) + u"Ela";
}
