// The import library's own import of a file, nothing done after, in a
// process that holds nothing else: the reference for the converter.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(argv[1], 0);
    return scene && scene->mNumMeshes > 0 ? 0 : 1;
}
