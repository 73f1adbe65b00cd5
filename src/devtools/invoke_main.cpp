// vantorel-invoke NAME [JSON-ARGS | -]: one call through the real dispatcher.
// Prints the compact JSON result (exit 0) or the error text on stderr (exit 1).
// "-" reads the arguments from standard input, for those too large for one
// command-line argument.
#include <future>
#include <iostream>
#include <iterator>
#include <string>

#include "build_config.h"
#include "dispatch/dispatcher.h"

int main(int argc, char** argv) {
    using namespace vantorel;
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: vantorel-invoke NAME [JSON-ARGS | -]\n";
        return 2;
    }
    Json args = Json::object();
    if (argc == 3) {
        const std::string text = std::string_view(argv[2]) == "-"
                                     ? std::string(std::istreambuf_iterator<char>(std::cin), {})
                                     : std::string(argv[2]);
        auto parsed = parse_call_json(text);
        if (!parsed) {
            const CallJsonError& e = parsed.error();
            if (!e.where.empty())
                std::cerr << "invalid args `" << e.where.front() << "` for command `" << argv[1] << "`: " << e.cause
                          << "\n";
            else if (e.not_json)
                std::cerr << "vantorel-invoke: JSON-ARGS is not JSON: " << e.cause << "\n";
            else
                std::cerr << "vantorel-invoke: JSON-ARGS refused: " << e.cause << "\n";
            return 2;
        }
        args = std::move(*parsed);
    }
    CommandContext context{.site_origin = VANTOREL_SITE_URL,
                           // No save dialog exists here: the path given is the one chosen.
                           .save_path_allowed = [](const std::string&) { return true; }};
    std::promise<CommandResult> answer;
    int code = 1;
    {
        Dispatcher dispatcher(std::move(context));
        bool known = dispatcher.dispatch_command(argv[1], std::move(args),
                                                 [&answer](CommandResult r) { answer.set_value(std::move(r)); });
        if (!known) {
            std::cerr << not_found_text(argv[1]) << "\n";
            return 1;
        }
        CommandResult result = answer.get_future().get();
        if (result) {
            std::cout << to_wire(*result) << "\n";
            code = 0;
        } else {
            std::cerr << result.error() << "\n";
        }
    }
    return code;
}
