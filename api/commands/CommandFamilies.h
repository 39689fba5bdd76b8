#pragma once

#include "api/server/HTWSCommand.h"

#include <QList>
#include <QObject>

// The sections of the API reference page the data server builds.
struct DataServerSections {
    HTWSCommandCategory *intro = nullptr;
    HTWSCommandCategory *device = nullptr;
    HTWSCommandCategory *data = nullptr;         // "Storage time and 'Data grab mode'"
    HTWSCommandCategory *storage = nullptr;      // its unnamed first child
    HTWSCommandCategory *filters = nullptr;
    HTWSCommandCategory *dataSamples = nullptr;
    HTWSCommandCategory *spectrum = nullptr;
    HTWSCommandCategory *rhythms = nullptr;
    HTWSCommandCategory *recording = nullptr;
    HTWSCommandCategory *bci = nullptr;
    HTWSCommandCategory *meditation = nullptr;
    HTWSCommandCategory *concentration = nullptr;
    HTWSCommandCategory *mentalStates = nullptr;
    HTWSCommandCategory *shorthand = nullptr;
    HTWSCommandCategory *miscellaneous = nullptr;
};

// Collects the commands in catalogue order; the data server registers them afterwards.
struct CommandCatalogue {
    DataServerSections sections;
    QObject *parent = nullptr;
    QList<HTWSCommand *> commands;

    template <class Command>
    Command *add(HTWSCommandCategory *section)
    {
        auto *command = new Command(parent, section);
        commands << command;
        return command;
    }
};

// Each family appends its commands in catalogue order; the data server calls them in this order.
void addIndexCommands(CommandCatalogue &catalogue);          // meditation .. bci
void addStorageAndFilterCommands(CommandCatalogue &catalogue); // enabledatagrabmode .. sethpf
void addSampleCommands(CommandCatalogue &catalogue);         // filtereddata .. addedfannotation
void addSpectrumCommands(CommandCatalogue &catalogue);       // rhythms .. getspectrum
void addRecordingCommands(CommandCatalogue &catalogue);      // startrecord .. addfiletorecord
void addRecordFileCommands(CommandCatalogue &catalogue);     // getuserrecords, records, existingfiles
void addDeviceCommands(CommandCatalogue &catalogue);         // startsearch .. setmontage
void addMiscellaneousCommands(CommandCatalogue &catalogue);  // version .. setsettings
void addMentalStateCommands(CommandCatalogue &catalogue);    // mentalstatestatus .. getmentalstatefile
void addAccountCommands(CommandCatalogue &catalogue);        // usermanage
void addGameCommands(CommandCatalogue &catalogue);           // gamemanage
