#include "Shotwright/appdelegate.h"

int main(int argc, char **argv)
{
    return Shotwright::runApplication(argc, argv);
}
