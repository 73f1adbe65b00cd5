import sys


def main(path):
    """Print the text of each page."""
    print(f"extracting {path}")


if __name__ == "__main__":
    main(sys.argv[1])
