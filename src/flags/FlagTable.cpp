#include "flags/FlagTable.h"

#include "flags/FlagsText.h"

using namespace Qt::StringLiterals;

namespace FlagTable {

const std::vector<FlagEntry>& Entries()
{
    // Captions and descriptions are those the device application documents, blanks included.
    static const std::vector<FlagEntry> entries{
        {1, u"chkGesCli"_s, u"Ges. Clienti"_s, u"Abilita la gestione clienti"_s},
        {2, u"chkGesArt"_s, u"Ges. Articoli"_s, u"Abilita la gestione articoli"_s},
        {3, u"chkGesTab"_s, u"Ges. Tabelle"_s, u"Abilita la gestione tabelle"_s},
        {4, u"chkGesGia"_s, u"Ges. Giacenze"_s, u"Abilita la gestione giacenze"_s},
        {5, u"chkVarDoc"_s, u"Var. Docum."_s, u"Abilita la variazione dei documenti"_s},
        {6, u"chkDelDoc"_s, u"Canc. Docum."_s, u"Abilita la cancellazione dei documenti"_s},
        {7, u"chkVarPre"_s, u"Var. Prezzo"_s, u"Abilita la variazione del prezzo"_s},
        {8, u"chkCliAge"_s, u"Cliente Agente"_s,
         u"Permette all'agente di visualizzare solo i suoi clienti"_s},
        {9, u"chkChkGia"_s, u"Ver. Giacenze"_s, u"Abilita la verifica delle giacenze"_s},
        {10, u"chkChkFid"_s, u"Ver. Fido"_s, u"Abilita la verifica del fido"_s},
        {11, u"chkSetScn"_s, u"Abil. Scanner"_s, u"Abilita lo scanner"_s},
        {12, u"chkLotDes"_s, u"Lotto Descr."_s, u"Abilita la gestione descrittiva dei lotti"_s},
        {13, u"chkPreZero"_s, u"Prezzo Zero"_s,
         u"Abilita la possibilità di accettare un articolo con prezzo a zero"_s},
        {14, u"chkDesArt"_s, u"2^ Descr. Art."_s, u"Abilita la seconda descrizione articolo"_s},
        {15, u"chkQtaCol"_s, u"Colli Qta."_s, u"Imposta i colli uguali alle quantità"_s},
        {16, u"chkArtGia"_s, u"Art. Giac."_s, u"Visualizza solo gli articoli con giacenza maggiore di 0"_s},
        {17, u"chkDdtQta"_s, u"Ddt Qta."_s, u"Stampa i DDT in modalità non valorizzata"_s},
        {18, u"chkGiaVal"_s, u"Giac. Val."_s, u"Stampa la giacenza in modalità  valorizzata"_s},
        {19, u"chkRipDoc"_s, u"Ripeti Doc."_s, u"Imposta la ripetizione dei documenti"_s},
        {20, u"chkRipDdt"_s, u"Ripeti Ddt"_s, u"Imposta la ripetizione dei DDT di magazzino"_s},
        {21, u"chkLckGia"_s, u"Blocca Giac."_s, u"Blocca la gestione giacenze (con password)"_s},
        {22, u"chkLckSin"_s, u"Blocca Sinc."_s, u"Blocca la sincronizzazione (con password)"_s},
        {23, u"chkRicAut"_s, u"Ricerca Aut."_s, u"Automatizza la fase di ricerca"_s},
        {24, u"chkLckDat"_s, u"Blocca Data"_s, u"Blocca la data del documento"_s},
        {25, u"chkNumKey"_s, u"Num. Keypad"_s, u"Abilita il tastierino numerico"_s},
        {26, u"chkSetSto"_s, u"Abil. Storico"_s, u"Abilita la gestione storico"_s},
        {27, u"chkSendMail"_s, u"Invia Mail"_s, u"Abilita l'invio e-mail"_s},
        {28, u"chkLckDdtXe"_s, u"Blocca XE"_s, u"Impedisce la variazione della Bolla XE"_s},
        {29, u"chkBpdQta"_s, u"Bpd Qta."_s, u"Stampa i BPD in modalità non valorizzata"_s},
        {30, u"chkSalDoc"_s, u"Salva Doc."_s,
         u"Salva i dati dei documenti (in caso di ripetizione documento)"_s},
        {31, u"chkSalDdt"_s, u"Salva Ddt"_s,
         u"Salva i dati del Ddt di magazzino (in caso di ripetizione documento)"_s},
        {32, u"chkSalCli"_s, u"Saldo Cli."_s, u"Stampa il saldo cliente nei documenti"_s},
        {33, u"chkLckLis"_s, u"Blocca List."_s, u"Impedisce di modificare il listino"_s},
        {34, u"chkLckIva"_s, u"Blocca IVA"_s, u"Impedisce di modificare il codice IVA"_s},
        {35, u"chkLckPag"_s, u"Blocca Pag."_s, u"Impedisce di modificare il tipo di pagamento"_s},
        {36, u"chkChkLot"_s, u"Ver. Lotto"_s, u"Abilita la verifica della presenza lotto"_s},
        {37, u"chkInvLot"_s, u"Inverti Lotto"_s, u"Mostra i lotti a partire dal più recente"_s},
        {38, u"chkChgDoc"_s, u"Cambia Doc."_s, u"Permette di modificare il tipo di documento trasmesso"_s},
        {39, u"chkOrdFat"_s, u"Ord. Fat."_s,
         u"In caso di ordine propone in automatico il cambio in fattura"_s},
        {40, u"chkDocSml"_s, u"Doc. Corto"_s, u"Permette la stampa di un documento più compatto"_s},
        {41, u"chkSetSig"_s, u"Abil. Firma"_s, u"Attiva la possibilta' di firmare il documento"_s},
        {42, u"chkAskQta"_s, u"Chiedi Qta."_s,
         u"Abilita la richiesta di stampare solo le quantita' nei casi di DDT o BPD"_s},
        {43, u"chkSalNot"_s, u"Saldo In Note"_s,
         u"Riporta automaticamente il saldo cliente nelle note documento"_s},
        {44, u"chkLckImg"_s, u"Scarica Imm."_s,
         u"Abilita lo scaricamento obbligatorio delle immagini degli articoli"_s},
        {45, u"chkMailCli"_s, u"Mail Cliente"_s, u"Abilita l'invio mail al cliente"_s},
        {46, u"chkMailAuto"_s, u"Mail Autom."_s,
         u"Abilita l'invio automatico delle mail in fase di stampa documento e stampa ricevuta incasso"_s},
        {47, u"chkOmaRiv"_s, u"Oma. Con Riv."_s, u"Omaggio con rivalsa"_s},
        {48, u"chkPreInc"_s, u"Blocca Inc."_s, u"Blocca la cancellazione degli incassi"_s},
        {49, u"chkLckLot"_s, u"Blocca Lotto"_s, u"Blocca la modifica del lotto proposto"_s},
        {50, u"chkFidoAge"_s, u"Fido Agente"_s, u"Calcola fido solo sui sospesi dell'agente"_s},
        {51, u"chkForLot"_s, u"Forza Lotto"_s,
         u"Abilita la possibilità di inserire un articolo senza lotto"_s},
        {52, u"chkGiaLot"_s, u"Giac. Lotto"_s, u"Calcola la giacenza del lotto dalla giacenza totale"_s},
        {53, u"chkArtCod"_s, u"Art. Cod."_s, u"Ordina gli articoli per codice"_s},
        {54, u"chkGesGru"_s, u"Ges. Gruppi"_s, u"Abilita la visualizzazione dei gruppi"_s},
        {55, u"chkPreMin"_s, u"Prezzo Min."_s, u"Abilita il controllo sul prezzo minimo"_s},
        {56, u"chkPreNum"_s, u"Pres. Num."_s,
         u"Preserva la numerazione documenti in fase di cancellazione"_s},
        {57, u"chkVarCli"_s, u"Var. Cliente"_s,
         u"Consente la variazione cliente nel documento quando sono presenti articoli nel carrello"_s},
        {58, u"chkDocEme"_s, u"Doc. Emessi"_s,
         u"Abilita la richiesta di stampa nel fine giornata dei soli documenti emessi"_s},
        {59, u"chkPreLis"_s, u"Prezzo Lis."_s, u"Abilita il controllo sul prezzo di listino"_s},
        {60, u"chkLckCnt"_s, u"Blocca Cont."_s, u"Blocco pagamento contanti"_s},
        {61, u"chkRicArt"_s, u"Ricorda Art."_s, u"Ricorda l'ultimo articolo cercato"_s},
        {62, u"chkLckOma"_s, u"Blocca Oma."_s, u"Blocca gli omaggi"_s},
        {63, u"chkLckSct"_s, u"Blocca Scon."_s, u"Blocca gli sconti"_s},
        {64, u"chkLotAuto"_s, u"Lotto Auto."_s, u"Inserisce automaticamente il lotto"_s},
        {65, u"chkGesImp"_s, u"Ges. Impianti"_s, u"Attiva la gestione impianti"_s},
        {66, u"chkPriLis"_s, u"Primo List."_s, u"Mostra solo il primo listino in visualizzazione articoli"_s},
        {67, u"chkSosSco"_s, u"Sos. Scontil"_s, u"Sostituisce sconti invece di aggiungerli"_s},
        {68, u"chkLckSos"_s, u"Blocca Sos."_s, u"Blocca l'accesso ai sospesi"_s},
        {69, u"chkHalfCol"_s, u"Carta 3Inch"_s, u"Utilizza stampa ASCII a 3 pollici"_s},
        {70, u"chkScoPie"_s, u"Sconto Piede"_s,
         u"Permette di sbloccare le caselle di sconto nel piede documento"_s},
        {71, u"chkLckSend"_s, u"Blocca Invio"_s,
         u"Non trasmette i documenti in caso di sincronizzazione automatica"_s},
        {72, u"chkLckDoc"_s, u"Blocca Doc."_s, u"Non permette la modifica del tipo documento"_s},
        {73, u"chkArtNoUpc"_s, u"Art. No Maiu."_s, u"Non coverte sempre il codice articolo in maiuscolo"_s},
        {74, u"chkCliNoZero"_s, u"Cli. No Zero"_s, u"Non inserisce zeri davanti al codice cliente"_s},
        {75, u"chkCreDoc"_s, u"Doc. Credito"_s,
         u"Inserisce in fase di stampa fattura o buono prelievo fattura la dicitura di documento a credito"_s},
        {76, u"chkForPro"_s, u"Forza Prom."_s,
         u"In inserimento codice articolo forza la visualizzazione delle promozioni "_s},
        {77, u"chkGruDes"_s, u"Gru. Descriz."_s, u"Ordina i gruppi per descrizione"_s},
        {78, u"chkDelTimeDoc"_s, u"Elim. Ora Doc."_s, u"Elimina l'ora dalla stampa documenti"_s},
        {79, u"chkScoUni"_s, u"Sconto Unico"_s, u"Abilita l'utilizzo solo del primo sconto"_s},
        {80, u"chkUplTime"_s, u"Time Invio"_s, u"Inserisce data e ora nel nome dei file inviati"_s},
        {81, u"chkFidoGG"_s, u"Fido GG."_s, u"Abilita controllo sulla scadenza delle partite"_s},
        {82, u"chkLotMis"_s, u"Lotto Misto"_s, u"Abilita gestione mista dei lotti"_s},
        {83, u"chkDatInc"_s, u"Bl. Data Inc."_s, u"Blocca la data incasso"_s},
        {84, u"chkOmaReso"_s, u"Oma. Reso"_s, u"Gestisce l'omaggio come reso"_s},
        {85, u"chkLckInc"_s, u"Blocca Inc."_s, u"Blocca gli incassi"_s},
        {86, u"chkNoDatLot"_s, u"No Data Lot."_s, u"Non stampa la data lotto"_s},
        {87, u"chkSpeCli"_s, u"Spese Cli."_s, u"Gestisce le spese cliente"_s},
        {88, u"chkDdtCli"_s, u"Ddt Cli."_s, u"Gestisce la valorizzazione del Ddt in base al cliente"_s},
        {89, u"chkPriSco"_s, u"Prior. Sco."_s, u"Attiva la priorita' sconto"_s},
        {90, u"chkGeoLoc"_s, u"Geolocal."_s,
         u"Attiva la geolocalizzazione e stampa la posizione nel documento"_s},
        {91, u"chkNoGia"_s, u"No Giac."_s, u"Non trasmette le giacenze"_s},
        {92, u"chkFtpChk"_s, u"FTP Check"_s,
         u"Controlla la presenza di PktPDA.zip in caso utilizzo di FTP proprietari"_s},
        {93, u"chkExpSinc"_s, u"Export Sinc."_s, u"Abilita la nuova routine di sincronizzazione"_s},
        {94, u"chkChkMat"_s, u"Check Matr."_s,
         u"Abilita il check di presenza matricola nella testata documento in caso sia attiva la gestione impianti"_s},
        {95, u"chkNoChkEst"_s, u"No Check Est."_s,
         u"In stampa fine giornata include documenti ed incassi gia' trasmessi"_s},
        {96, u"chkNoLis"_s, u"No Listini"_s, u"Non visualizza i listini in modalita' catalogo"_s},
        {97, u"chkDatCon"_s, u"Data Cons."_s,
         u"Abilita il blocco invio documenti in base alla data consegna"_s},
        {98, u"chkNotArt"_s, u"Note Art.."_s, u"Abilita la stampa delle note articolo nel documento"_s},
        {99, u"chkSincDat"_s, u"Data Sinc."_s,
         u"Blocca l'inserimento documenti o l'incasso di sospesi se non si sincronizza giornalmente"_s},
        {100, u"chkNoPrnSpe"_s, u"No Sta. Spe."_s, u"Non stampa la riga SPESA nel documento"_s},
        {101, u"chkNoPreSto"_s, u"No Pre. Sto."_s,
         u"Non considera il prezzo dello storico ma il listino attuale"_s},
        {102, u"chkNoScoSto"_s, u"No Sco. Sto."_s,
         u"Non considera gli sconti dello storico ma il quelli attuali"_s},
        {103, u"chkTraFinGio"_s, u"Tra. Fin. Gio."_s,
         u"Trasmette i documenti diversi da ORD e OVL solo se e' stato stampato il fine giornata"_s},
        {104, u"chkPreSco"_s, u"Pre. Sco."_s,
         u"Permette di visualizzare nella lista articoli il prezzo e gli sconti del listino cliente o in alternativa del listino di default dell'articolo"_s},
    };
    return entries;
}

int GroupOf(int position)
{
    return qBound(1, (position - 1) / GroupSize + 1, GroupCount);
}

QString GroupName(int group)
{
    return u"frmFlags"_s + QString::number(group);
}

QString GroupCaption(int group)
{
    // The sixth group continues the fifth and carries its caption.
    return u"Flags "_s + QString::number(qMin(group, 5));
}

int FirstPosition(int group)
{
    return (group - 1) * GroupSize + 1;
}

int LastPosition(int group)
{
    return qMin(group * GroupSize, FlagsText::FlagCount);
}

} // namespace FlagTable
