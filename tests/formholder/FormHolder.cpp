// A program that only carries resources: sfp_container_test reads the form resource
// out of its executable.
int main() {
  return 0;
}
